// The render path: the colour conversion and scaling in our own code, and what a render file
// holds (read back with ffprobe and ffmpeg, skipped when they are missing).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "assets/default_pack.h"
#include "frontends/render/render_sink.h"
#include "frontends/render/yuv_picture.h"
#include "frontends/show_run.h"
#include "support/built_programs.h"
#include "support/command_output.h"
#include "support/file_bytes.h"
#include "vpc/dos/time_of_day.h"

namespace {

namespace fs = std::filesystem;
using frontends::ColourMatrix;
using frontends::IndexedImage;
using frontends::YuvConverter;
using frontends::YuvPicture;

using testing_support::commandOutput;
using testing_support::slurp;

// Checks the converter on small made-up images, the size parser on strings, and whole renders made
// through renderShow or by running dialtone in a shell. renderShow gives one RenderSink both the
// pictures and the sound of a run and keeps the exit screen's luma, which lumaAt and psnr then
// compare with frames decoded from the file. Scratch paths carry the process id and are cleared
// but not created, so a test that needs a folder makes it first. Tests that read a video back skip
// without ffmpeg and ffprobe.
fs::path scratch(const std::string& name) {
    const fs::path p =
        fs::temp_directory_path() / ("dialtone-render-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(p);
    return p;
}

bool haveFfmpeg() {
    // The shell gives a status other than 0 for a program it cannot find, so 0 from both means
    // both can be run.
    return std::system("ffmpeg -version >/dev/null 2>&1") == 0 &&
           std::system("ffprobe -version >/dev/null 2>&1") == 0;
}

// Builds a picture from palette indices in row order. Colour i of the list fills palette bytes i *
// 3 to i * 3 + 2, so an index must be below the number of colours given to have a colour set here.
IndexedImage image(int w, int h, std::vector<uint8_t> index,
                   std::initializer_list<std::array<uint8_t, 3>> colours) {
    IndexedImage im;
    im.width = w;
    im.height = h;
    im.index = std::move(index);
    int i = 0;
    for (const auto& c : colours) {
        for (int k = 0; k < 3; ++k) im.palette[size_t(i * 3 + k)] = c[size_t(k)];
        ++i;
    }
    return im;
}

// One source pixel fills a 2 x 2 picture, the smallest with a whole chroma block: four luma
// samples, one Cb and one Cr. For the grey, 16 + 219 * 170 / 255 = 162.
TEST(YuvConverter, ColoursInBothMatrices) {
    struct Row {
        const char* name;
        ColourMatrix matrix;
        std::array<uint8_t, 3> rgb;
        int y, cb, cr;
    };
    // Limited range: black 16, white 235, the chroma of greys 128.
    const Row rows[] = {
        {"black 601", ColourMatrix::bt601, {0, 0, 0}, 16, 128, 128},
        {"white 601", ColourMatrix::bt601, {255, 255, 255}, 235, 128, 128},
        {"red 601", ColourMatrix::bt601, {255, 0, 0}, 81, 90, 240},
        {"blue 601", ColourMatrix::bt601, {0, 0, 255}, 41, 240, 110},
        {"red 709", ColourMatrix::bt709, {255, 0, 0}, 63, 102, 240},
        {"green 709", ColourMatrix::bt709, {0, 255, 0}, 173, 42, 26},
        {"grey 709", ColourMatrix::bt709, {170, 170, 170}, 162, 128, 128},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        YuvConverter converter(2, 2, r.matrix);
        YuvPicture out;
        converter.convert(image(1, 1, {0}, {r.rgb}), out);
        EXPECT_EQ(out.y, (std::vector<uint8_t>(4, uint8_t(r.y))));
        EXPECT_EQ(out.cb, (std::vector<uint8_t>{uint8_t(r.cb)}));
        EXPECT_EQ(out.cr, (std::vector<uint8_t>{uint8_t(r.cr)}));
    }
}

TEST(YuvConverter, ScalesByNearestPixelAndAveragesChromaAcrossBoundaries) {
    // Two rows of two colours: white over red, 2 x 2 pixels scaled to 4 x 6. Each source row
    // covers three output rows, so the middle chroma row straddles the boundary.
    const IndexedImage in = image(2, 2, {0, 1, 1, 0}, {{255, 255, 255}, {255, 0, 0}});
    // Output row y shows source row y * 2 / 6 rounded down: row 2 gives 0 and row 3 gives 1, so
    // the chroma block over rows 2 and 3 mixes both.
    YuvConverter converter(4, 6, ColourMatrix::bt601);
    YuvPicture out;
    converter.convert(in, out);
    const std::vector<uint8_t> expectY = {235, 235, 81,  81,  235, 235, 81,  81,
                                          235, 235, 81,  81,  81,  81,  235, 235,
                                          81,  81,  235, 235, 81,  81,  235, 235};
    EXPECT_EQ(out.y, expectY);
    // Chroma rows: all row 0; half row 0 and half row 1; all row 1. White's Cb 128, red's 90:
    // the straddling blocks hold (128 + 90) / 2 = 109.
    EXPECT_EQ(out.cb, (std::vector<uint8_t>{128, 90, 109, 109, 90, 128}));
    // Cr mixes in the same way: (128 + 240) / 2 = 184.
    EXPECT_EQ(out.cr, (std::vector<uint8_t>{128, 240, 184, 184, 240, 128}));

    // One source pixel wide chroma blocks (320 to 320 is no horizontal scale): the mean of two.
    YuvConverter narrow(2, 2, ColourMatrix::bt601);
    // Out still holds the 4 x 6 picture here, so the exact sizes below also show that convert fits
    // its planes to the new size.
    narrow.convert(image(2, 1, {0, 1}, {{255, 255, 255}, {255, 0, 0}}), out);
    EXPECT_EQ(out.y, (std::vector<uint8_t>{235, 81, 235, 81}));
    EXPECT_EQ(out.cb, (std::vector<uint8_t>{109}));
}

TEST(YuvConverter, AModeThirteenPictureAtEachSizeKeepsEveryPixelsColour) {
    // A 320 x 200 picture of 256 random colours at each whole multiple: every output pixel has
    // the luma of its source pixel; a chroma block inside one source pixel has its chroma, one
    // across two has a value between theirs.
    IndexedImage in;
    in.width = 320;
    in.height = 200;
    uint32_t seed = 12345;
    // The fixed seed gives the same picture in every run. Unsigned arithmetic wraps by definition,
    // and the shift drops the low bits, which repeat soonest in this kind of generator.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (auto& c : in.palette) c = uint8_t(next());
    in.index.resize(320 * 200);
    for (auto& i : in.index) i = uint8_t(next());
    // Each colour alone.
    std::vector<std::array<int, 3>> alone(256);
    // Converting a single pixel of each palette entry gives that colour's own Y, Cb and Cr with no
    // neighbour to average with. These are the reference values for the scaled pictures below.
    for (int c = 0; c < 256; ++c) {
        YuvConverter one(2, 2, ColourMatrix::bt709);
        YuvPicture p;
        IndexedImage single = in;
        single.width = single.height = 1;
        single.index = {uint8_t(c)};
        one.convert(single, p);
        alone[size_t(c)] = {p.y[0], p.cb[0], p.cr[0]};
    }
    for (const int k : {1, 2, 3, 4}) {
        SCOPED_TRACE(k);
        // The width grows by k but the height by 1.2 k, since 200 source rows fill 240 k output
        // rows. Chroma blocks therefore straddle source rows at some places even where k is even.
        const int w = 320 * k, h = 240 * k;
        YuvConverter converter(w, h, ColourMatrix::bt709);
        YuvPicture out;
        converter.convert(in, out);
        auto source = [&](int x, int y) {
            // The division must come before the multiplication by 320, as it rounds down to a
            // whole source row. At k = 1, output rows 0 and 1 both give row 0, and row 2 gives 400
            // / 240 = 1.
            return in.index[size_t(y * 200 / h * 320 + x * 320 / w)];
        };
        int wrong = 0;
        for (int y = 0; y < h; ++y) {
            // Mismatches are counted and checked once per size, as a check per pixel could print
            // over a million failures at 1280 x 960.
            for (int x = 0; x < w; ++x) wrong += out.y[size_t(y * w + x)] != alone[source(x, y)][0];
        }
        for (int cy = 0; cy < h / 2; ++cy) {
            for (int cx = 0; cx < w / 2; ++cx) {
                // The four source pixels under one chroma sample; with 4:2:0 a sample covers two
                // output columns and two output rows.
                const uint8_t s[4] = {source(2 * cx, 2 * cy), source(2 * cx + 1, 2 * cy),
                                      source(2 * cx, 2 * cy + 1), source(2 * cx + 1, 2 * cy + 1)};
                for (int plane = 1; plane <= 2; ++plane) {
                    const int v = (plane == 1 ? out.cb : out.cr)[size_t(cy * (w / 2) + cx)];
                    int lo = 255, hi = 0;
                    for (uint8_t c : s) {
                        lo = std::min(lo, alone[c][size_t(plane)]);
                        hi = std::max(hi, alone[c][size_t(plane)]);
                    }
                    // Where the four chroma values agree, their mean must be exactly that value.
                    // Otherwise the sample need only lie between the lowest and the highest, which
                    // leaves the rounding open.
                    wrong += lo == hi ? v != lo : (v < lo || v > hi);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(RenderSize, WholeMultiplesOf320By240) {
    struct Row {
        const char* text;
        bool ok;
    };
    // Both sides must be the same multiple of 320 and 240: 640x240 is 2 and 1, so it fails.
    // 300x225 has the right shape but is no whole multiple, and 2880x2160 is 9 times where the
    // largest size accepted here is 8 times. Text after the height is refused too.
    const Row rows[] = {{"320x240", true},    {"1280x960", true},  {"2560x1920", true},
                        {"640x240", false},   {"1280x720", false}, {"300x225", false},
                        {"2880x2160", false}, {"1280", false},     {"1280x960x", false},
                        {"-320x-240", false}, {"", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        int w = 0, h = 0;
        const auto problem = frontends::parseRenderSize(r.text, w, h);
        EXPECT_EQ(!problem, r.ok) << (problem ? *problem : "");
        if (r.ok) {
            EXPECT_EQ(std::to_string(w) + "x" + std::to_string(h), r.text);
        }
    }
}

// What one in-process render leaves for the checks. The luma stays empty if the run never reaches
// its hold.
struct RenderedShow {
    frontends::ShowRunResult run;
    std::vector<uint8_t> exitLuma;  // the exit screen as the converter makes it
};

// Renders the built-in show at 320 x 240 and 30 frames a second. The hold callback writes to the
// local result and sink by reference, so both must outlive runShowOnce.
RenderedShow renderShow(const fs::path& file, double hold_s, bool lossless) {
    frontends::RenderSettings settings;
    settings.path = file.string();
    settings.encoder.width = 320;
    settings.encoder.height = 240;
    settings.encoder.fps = 30;
    settings.encoder.lossless = lossless;
    settings.progress = false;
    RenderedShow out;
    frontends::RenderSink render(settings);
    frontends::RunOptions options;
    // 4320030 hundredths of a second is 12 * 360000 + 30, or 12:00:00.30. A fixed start keeps the
    // host's clock out of the picture, which the comparison of two renders depends on.
    options.startTicks = vpc::ticksForTimeOfDay(4320030);
    options.frameSink = &render;
    options.audioSink = &render;
    options.hold = vpc::fromSeconds(hold_s);
    options.holdStarts = [&](vpc::Machine& m, vpc::Time from, vpc::Time until) {
        // The fade is given the span of the hold, so the sound runs down while the exit screen
        // stays up.
        render.fadeOut(from, until);
        IndexedImage screen;
        frontends::displayIndexed(m, vpc::Vga::frameAtOrAfter(m.now()) + 16, screen);
        // The size and the matrix match those of the render, so what psnr later measures is the
        // loss in the file and not a difference in conversion.
        YuvConverter converter(320, 240, ColourMatrix::bt601);
        YuvPicture yuv;
        converter.convert(screen, yuv);
        out.exitLuma = yuv.y;
    };
    out.run = frontends::runShowOnce(assets::defaultPack(), options);
    // Finish comes after the run, as the end of the hold is known only from its result. A sink
    // destroyed without this call leaves no file.
    render.finish(out.run.shownUntil);
    return out;
}

// The luma of the picture on show at `at_s`, decoded by ffmpeg.
std::string lumaAt(const fs::path& file, double at_s) {
    char at[32];
    std::snprintf(at, sizeof at, "%.3f", at_s);
    const std::string yuv =
        commandOutput("ffmpeg -v error -ss " + std::string(at) + " -i " + file.string() +
                      " -frames:v 1 -f rawvideo -pix_fmt yuv420p -");
    // In yuv420p the luma plane comes first: 320 * 240 = 76800 of the frame's 115200 bytes. If
    // ffmpeg gives no frame the result is empty, which psnr scores as 0.
    return yuv.substr(0, std::min<size_t>(yuv.size(), 320 * 240));
}

// Peak signal-to-noise ratio in decibels, higher for closer pictures. Every sample off by 1 gives
// about 48, and an average error of 25 or so gives about 20. Pictures of different sizes score 0,
// and equal ones 99, which avoids a division by zero.
double psnr(const std::string& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // Char may be signed, in which case a luma of 235 would read as -21 without the cast.
        const double d = double(uint8_t(a[i])) - double(b[i]);
        sum += d * d;
    }
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}

TEST(RenderFile, EndsOnTheExitScreenForTheHoldWithTagsAndItsSoundFaded) {
    if (!haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
    const fs::path mp4 = scratch("hold.mp4");
    const RenderedShow show = renderShow(mp4, 2.0, false);
    // The checks below need a run that reached the exit screen, so the test stops here if it did
    // not.
    ASSERT_EQ(show.run.result.end, vpc::RunResult::End::exited);
    ASSERT_FALSE(show.exitLuma.empty());
    const double end_s = vpc::toSeconds(show.run.endTime);
    EXPECT_NEAR(vpc::toSeconds(show.run.shownUntil) - end_s, 2.0, 1e-3);

    // Colour tags (BT.601 below 720 lines), the index before the media data.
    EXPECT_EQ(
        commandOutput("ffprobe -v error -select_streams v -show_entries "
                      "stream=color_space,color_primaries,color_transfer,color_range -of csv=p=0 " +
                      mp4.string()),
        "tv,smpte170m,smpte170m,smpte170m\n");
    const std::string bytes = slurp(mp4);
    // An MP4 keeps its index in the moov box and its media in mdat. With the index first, a player
    // can start before it has the whole file.
    ASSERT_NE(bytes.find("moov"), std::string::npos);
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));

    // The video lasts the show and the hold; the exit screen is on show through the hold and
    // in the last frame, while a moment before the end the show's picture was something else.
    const double duration_s =
        std::stod(commandOutput("ffprobe -v error -select_streams v -show_entries "
                                "format=duration -of csv=p=0 " +
                                mp4.string()));
    // The tolerance is two frames at 30 a second, about 0.067 s.
    EXPECT_NEAR(duration_s, end_s + 2.0, 2.0 / 30);
    // The times fall just after the hold begins, halfway through it and near its end. 0.05 s is
    // one and a half frames, so a frame should still begin after the last of them.
    for (const double at : {end_s + 0.1, end_s + 1.0, duration_s - 0.05}) {
        SCOPED_TRACE(at);
        EXPECT_GT(psnr(lumaAt(mp4, at), show.exitLuma), 35.0);
    }
    EXPECT_LT(psnr(lumaAt(mp4, end_s - 3.0), show.exitLuma), 20.0);

    // The sound: its last tenth of a second is near silence, as the fade ends there.
    const std::string pcm = commandOutput("ffmpeg -v error -sseof -0.1 -i " + mp4.string() +
                                          " -f s16le -ac 1 -ar 48000 -");
    // A tenth of a second of 16-bit mono at 48000 Hz is 9600 bytes. Without this check, missing
    // sound would give a peak of 0 and pass as silence.
    ASSERT_GT(pcm.size(), 1000u);
    int peak = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        int16_t v;
        // Copying the two bytes avoids reading an int16_t through a char pointer that may not be
        // aligned for it.
        std::memcpy(&v, pcm.data() + i, 2);
        // Widening to int first lets -32768 have a positive counterpart.
        peak = std::max(peak, std::abs(int(v)));
    }
    EXPECT_LT(peak, 1000);
    fs::remove(mp4);
}

TEST(RenderFile, TwoRendersAreIdenticalPlayAndStayCloseToALosslessRender) {
    if (!haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
    const fs::path a = scratch("a.mkv"), b = scratch("b.mkv"), lossless = scratch("lossless.mkv");
    renderShow(a, 1.0, false);
    renderShow(b, 1.0, false);
    renderShow(lossless, 1.0, true);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both files.
    EXPECT_TRUE(slurp(a) == slurp(b)) << "two renders differ";
    // With stderr joined to stdout and the log set to errors, empty output means that the whole
    // file decoded without complaint.
    EXPECT_EQ(commandOutput("ffmpeg -v error -i " + a.string() + " -f null - 2>&1"), "");
    const std::string log =
        commandOutput("ffmpeg -hide_banner -i " + a.string() + " -i " + lossless.string() +
                      " -lavfi '[0:v][1:v]psnr' -f null - 2>&1");
    const auto at = log.find("average:");
    ASSERT_NE(at, std::string::npos) << log;
    // "average:" is eight characters long, so the number starts at at + 8. Equal pictures make
    // ffmpeg print inf, which stod reads as infinity and so passes.
    EXPECT_GE(std::stod(log.substr(at + 8)), 50.0) << log.substr(at);
    for (const auto& f : {a, b, lossless}) fs::remove(f);
}

// The sink goes out of scope at the end of the inner block without finish being called. The folder
// must then be empty, which rules out a leftover temporary file as well as cut.mp4.
TEST(RenderFile, ASinkEndedBeforeFinishLeavesNoFile) {
    const fs::path dir = scratch("unfinished");
    fs::create_directories(dir);
    {
        frontends::RenderSettings settings;
        settings.path = (dir / "cut.mp4").string();
        settings.encoder.width = 320;
        settings.encoder.height = 240;
        settings.progress = false;
        frontends::RenderSink render(settings);
        frontends::RunOptions options;
        options.frameSink = &render;
        options.audioSink = &render;
        options.timeLimit = vpc::fromSeconds(1);
        frontends::runShowOnce(assets::defaultPack(), options);
    }
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

// The dialtone program's render options, refused before anything is opened or written.
TEST(RenderOptions, RefusedBeforeAnyFileIsMade) {
    const std::string& dialtone = testing_support::kDialtone;
    const fs::path dir = scratch("options");
    // A folder with an accepted extension gets past the check of the name, so its row tests the
    // kind of target. It is also the one entry that should remain after each row.
    fs::create_directories(dir / "folder.mp4");
    struct Row {
        const char* args;
        const char* says;
    };
    const Row rows[] = {
        {"--render show.webm", ".mp4 or .mkv"},
        {"--render show.avi", ".mp4 or .mkv"},
        {"--render show", ".mp4 or .mkv"},
        {"--render folder.mp4", "not a regular file"},
        {"--render missing/show.mp4", "missing/show.mp4"},
        {"--render show.mp4 --wav sound.wav", "--wav"},
        {"--render show.mp4 --size 1000x700", "--size"},
        {"--render show.mp4 --size 640x240", "--size"},
        {"--render show.mp4 --hold nan", "--hold"},
        {"--render show.mp4 --hold -1", "--hold"},
        {"--render show.mp4 --hold inf", "--hold"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.args);
        // The trace option names a second output file, which would show up in the listing below if
        // it were opened before the options were checked.
        const std::string out = commandOutput("cd " + dir.string() + " && " + dialtone + " " +
                                              r.args + " --trace run.jsonl 2>&1; echo status $?");
        EXPECT_NE(out.find(r.says), std::string::npos) << out;
        EXPECT_NE(out.find("status 2"), std::string::npos) << out;
        // Two line ends: one for the message and one for the echoed status.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << "one line of message:\n" << out;
        size_t entries = 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            ++entries;
            EXPECT_EQ(e.path().filename(), "folder.mp4");
        }
        EXPECT_EQ(entries, 1u);
    }
    fs::remove_all(dir);
}

TEST(RenderOptions, ARenderPrintsNoLibraryLinesAndEndsOnTheLastPicture) {
    if (!haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
    const std::string& dialtone = testing_support::kDialtone;
    const fs::path dir = scratch("cli");
    fs::create_directories(dir);
    // Cut short by the time limit: no hold, one line from dialtone and nothing from FFmpeg.
    const std::string out = commandOutput("cd " + dir.string() + " && " + dialtone +
                                          " --render Cut.MKV --size 320x240 --time-limit 1 2>&1 "
                                          ">/dev/null; echo status $?");
    // Redirections are taken from left to right, so stderr goes to the captured pipe and stdout
    // alone to /dev/null. The whole text is compared, so one extra line on stderr would fail. The
    // target's capital extension must be accepted, and reaching the time limit counts as success.
    EXPECT_EQ(out, "dialtone: stopped at the time limit, 1 s into the run\nstatus 0\n");
    EXPECT_EQ(commandOutput("ffmpeg -v error -i " + (dir / "Cut.MKV").string() + " -f null - 2>&1"),
              "");
    const std::string duration = commandOutput(
        "ffprobe -v error -show_entries format=duration -of csv=p=0 " + (dir / "Cut.MKV").string());
    // Stod throws on empty text, so the test stops here if ffprobe gave no duration.
    ASSERT_FALSE(duration.empty());
    EXPECT_NEAR(std::stod(duration), 1.0, 0.05);
    fs::remove_all(dir);
}

// --render onto each kind of target, and a render cut by a signal or a write error: the file
// is whole (it plays) or absent, nothing else in the folder changes, with one line and the
// status.
TEST(RenderTargets, EachTargetIsWholeOrUntouched) {
    if (!haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
    const std::string& dialtone = testing_support::kDialtone;
    const std::string options = " --size 320x240 --fps 30 --clock 12:00:00.30";
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> setUp;  // in the scratch folder
        std::string command;                         // run there; "show.mp4" is the target
        int status;
        const char* says;  // in the message ("" for none)
        bool plays;        // show.mp4 is a whole video afterwards (else: as it was before)
    };
    const std::string render = dialtone + " --render show.mp4" + options;
    // Long enough (the default size) that the signal comes during the run.
    const std::string slowRender = dialtone + " --render show.mp4 --clock 12:00:00.30";
    // A shell reports death by signal as 128 plus its number: 15 gives 143 for SIGTERM and 1 gives
    // 129 for SIGHUP. In the last row ulimit caps the file size, and with XFSZ ignored, which exec
    // keeps, a write past the cap returns an error instead of killing the program.
    const Row rows[] = {
        {"absent", [](const fs::path&) {}, render, 0, "", true},
        {"a regular file, replaced",
         [](const fs::path& d) { std::ofstream(d / "show.mp4") << "old"; }, render, 0, "", true},
        {"a link to a file: the file replaced, the link kept",
         [](const fs::path& d) {
             std::ofstream(d / "real.mp4") << "old";
             // The link's target is a relative name, which is looked up from the link's own
             // folder.
             fs::create_symlink("real.mp4", d / "show.mp4");
         },
         render, 0, "", true},
        {"a FIFO, refused", [](const fs::path& d) { ::mkfifo((d / "show.mp4").c_str(), 0644); },
         render, 2, "not a regular file", false},
        {"a refused run leaves the file",
         [](const fs::path& d) { std::ofstream(d / "show.mp4") << "old"; },
         render + " --size 100x100", 2, "--size", false},
        {"SIGTERM mid-run: shorter and whole", [](const fs::path&) {},
         "(" + slowRender + " & p=$!; sleep 0.3; kill -TERM $p; wait $p)", 143, "SIGTERM", true},
        {"SIGHUP mid-run", [](const fs::path&) {},
         "(" + slowRender + " & p=$!; sleep 0.3; kill -HUP $p; wait $p)", 129, "SIGHUP", true},
        {"the file cannot grow (a full disk): nothing left",
         [](const fs::path& d) { std::ofstream(d / "show.mp4") << "old"; },
         "(ulimit -f 100; trap '' XFSZ; exec " + render + ")", 2, "show.mp4: cannot write", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path dir = scratch("targets");
        fs::create_directories(dir);
        r.setUp(dir);
        std::vector<std::string> before;
        for (const auto& e : fs::directory_iterator(dir)) before.push_back(e.path().filename());
        // A folder is listed in no set order, so both lists are sorted before they are compared.
        std::sort(before.begin(), before.end());
        const bool wasLink = fs::is_symlink(dir / "show.mp4");
        // This test follows links, so a link gives the bytes of its file. A FIFO is not read,
        // since opening one with no writer would block.
        const std::string old =
            fs::is_regular_file(dir / "show.mp4") ? slurp(dir / "show.mp4") : "";
        const std::string out = commandOutput("cd " + dir.string() + " && " + r.command +
                                              " 2>&1 >/dev/null </dev/null; echo status $?");
        // The line end keeps a wanted status of 2 from matching a longer number such as 20.
        EXPECT_NE(out.find("status " + std::to_string(r.status) + "\n"), std::string::npos) << out;
        // Searching for an empty string finds it at 0, so rows that expect no message pass here.
        EXPECT_NE(out.find(r.says), std::string::npos) << out;
        EXPECT_LE(std::count(out.begin(), out.end(), '\n'), 2) << out;
        std::vector<std::string> after;
        for (const auto& e : fs::directory_iterator(dir)) after.push_back(e.path().filename());
        std::sort(after.begin(), after.end());
        // Where the folder began empty, the finished video is the one new entry allowed.
        if (before.empty() && r.plays) before.push_back("show.mp4");
        EXPECT_EQ(after, before) << "files came or went";
        EXPECT_EQ(fs::is_symlink(dir / "show.mp4"), wasLink);
        if (r.plays) {
            EXPECT_EQ(commandOutput("ffmpeg -v error -i " + (dir / "show.mp4").string() +
                                    " -f null - 2>&1"),
                      "");
            const std::string d = commandOutput(
                "ffprobe -v error -show_entries format=duration -of "
                "csv=p=0 " +
                (dir / "show.mp4").string());
            // Missing output counts as 0 seconds and fails the check, where stod would throw.
            EXPECT_GT(d.empty() ? 0.0 : std::stod(d), 0.1) << d;
        } else if (fs::is_regular_file(dir / "show.mp4")) {
            EXPECT_EQ(slurp(dir / "show.mp4"), old);
        }
        fs::remove_all(dir);
    }
}

}  // namespace
