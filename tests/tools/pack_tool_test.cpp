// dialtone-pack end to end: unpack and rebuild byte for byte, the errors a user meets (each
// leaving no pack and no temporary file behind), PNG and palette import, the contact sheet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "contact_sheet.h"
#include "import_error.h"
#include "importers/read_bytes.h"
#include "manifest.h"
#include "pack/pack_check.h"
#include "pack/pack_file.h"
#include "pack/picture_slots.h"
#include "pack/voc.h"
#include "pack_commands.h"
#include "palette.h"
#include "picture_import.h"
#include "png_io.h"
#include "support/built_programs.h"
#include "support/command_output.h"
#include "support/pack_fixture.h"
#include "unpack.h"

namespace packtool {
namespace {

namespace fs = std::filesystem;
using namespace assets;

// Clears and recreates the folder on each call, so asking twice for the same name within one
// process wipes what the first call put there. A test that needs two folders at once must use two
// names.
fs::path freshDir(const std::string& name) {
    // Each test runs in a process of its own, side by side with the others: a folder apiece.
    const fs::path dir = fs::path(DIALTONE_BINARY_DIR) / "test-tmp" / "pack_tool" /
                         std::to_string(::getpid()) / name;
    // A process id can come round again in a later run. Without this, old files could satisfy a
    // check that a file exists, or spoil one that a folder is empty.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Replaces the file whole. The stream closes when the function returns, so a command run on the
// next line sees all the bytes.
void writeFile(const fs::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> fileBytes(const fs::path& file) {
    return readBytes(file, 1u << 30, "a test file");
}

Importers testImporters() {
    return Importers::standard();
}

// A source folder: the fixture pack unpacked.
fs::path sourceFolder(const std::string& name) {
    // The pack lies beside `src`, not in it, so the returned folder's parent belongs to the same
    // test and can take further output. A failed unpack is reported with EXPECT because ASSERT
    // needs a function that returns void; the caller still gets the path back.
    const fs::path dir = freshDir(name);
    const fs::path packfile = dir / "fixture.pack";
    writeFile(packfile, pack::writePack(testpack::validPack()));
    std::ostringstream log, err;
    EXPECT_EQ(commandUnpack(packfile, dir / "src", log, err, testImporters()), 0) << err.str();
    return dir / "src";
}

// Lists one level, files and folders alike. The iterator leaves out "." and "..", so an empty
// result means an empty folder.
std::vector<std::string> leftovers(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

// The chain is a.pack, folder a, b.pack, folder b, c.pack, and both rebuilt packs are compared
// with the bytes first written. The steps use ASSERT because each one reads what the step before
// it wrote.
TEST(PackTool, UnpackThenBuildGivesTheSamePackByteForByte) {
    const fs::path dir = freshDir("roundtrip");
    const std::vector<uint8_t> original = pack::writePack(testpack::validPack());
    writeFile(dir / "a.pack", original);
    const Importers im = testImporters();
    // All four commands write to these same two streams, so the searches in `log` further down
    // look at the text of the whole chain, not of one build.
    std::ostringstream log, err;
    ASSERT_EQ(commandUnpack(dir / "a.pack", dir / "a", log, err, im), 0) << err.str();
    ASSERT_EQ(commandBuild(dir / "a", dir / "b.pack", log, err, im), 0) << err.str();
    EXPECT_EQ(fileBytes(dir / "b.pack"), original);
    // And once more from the rebuilt pack.
    ASSERT_EQ(commandUnpack(dir / "b.pack", dir / "b", log, err, im), 0) << err.str();
    ASSERT_EQ(commandBuild(dir / "b", dir / "c.pack", log, err, im), 0) << err.str();
    EXPECT_EQ(fileBytes(dir / "c.pack"), original);
    // The build reports every block and the headroom of the largest.
    EXPECT_NE(log.str().find("blockFramesA"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("bytes of headroom"), std::string::npos) << log.str();
    // The unpacked folder holds what a person edits.
    for (const char* f : {"manifest.toml", "palette.gpl", "song.rol", "bank.bnk", "exit.bin",
                          "exit.png", "clip1.wav", "clip3.voc", "pictures/talker_13.png",
                          "pictures/anim_26_right.png", "pictures/strip_b_3.png"}) {
        EXPECT_TRUE(fs::exists(dir / "a" / f)) << f;
    }
}

TEST(PackTool, RoundTripKeepsDuplicatePaletteColoursAndSharedPictures) {
    // Two palette entries of one colour, a picture drawn with the second, and two slots with
    // the same picture (stored once).
    pack::ShowPack p = testpack::validPack();
    // A palette entry is three bytes, red, green and blue, so entry 200 starts at byte 600 and
    // entry 16 at byte 48. All three bytes must be copied for the two entries to be one colour.
    p.stored.masterPalette[200 * 3] = p.stored.masterPalette[16 * 3];
    p.stored.masterPalette[200 * 3 + 1] = p.stored.masterPalette[16 * 3 + 1];
    p.stored.masterPalette[200 * 3 + 2] = p.stored.masterPalette[16 * 3 + 2];
    // Rebuild the backdrop block: left drawn in entry 200, right the same picture.
    auto& backdrop = p.blocks[blockBackdrop];
    // The new data replaces the whole block, so its one picture starts at offset 0 and both layout
    // offsets have to be set to match. The old offsets would point into a block that is gone.
    backdrop = pack::encodeRleImage(testpack::solidPicture(160, 200, 200));
    p.stored.layout.backdrop[0] = p.stored.layout.backdrop[1] = 0;
    // A true result would mean a fault was found. Checking here makes sure that a mistake in the
    // hand edits above isn't taken for a failure of unpack or build.
    ASSERT_FALSE(pack::checkPack(p));
    const fs::path dir = freshDir("duplicates");
    const std::vector<uint8_t> original = pack::writePack(p);
    writeFile(dir / "a.pack", original);
    const Importers im = testImporters();
    std::ostringstream log, err;
    ASSERT_EQ(commandUnpack(dir / "a.pack", dir / "a", log, err, im), 0) << err.str();
    ASSERT_EQ(commandBuild(dir / "a", dir / "b.pack", log, err, im), 0) << err.str();
    // Equal bytes need two things at once: pixels of entry 200 must not come back as entry 16,
    // though both look the same on screen, and the picture shared by two slots must be stored
    // once.
    EXPECT_EQ(fileBytes(dir / "b.pack"), original);
}

// Changes the source folder, builds, and expects exit status 2, a message with `words`, and
// nothing written.
void expectBuildError(const std::string& name, const std::function<void(const fs::path&)>& change,
                      const std::vector<std::string>& words) {
    // Each call unpacks its own fixture, so a change made for one case can't leak into the next.
    const fs::path src = sourceFolder(name);
    // An ASSERT that fails inside `change` leaves that function alone, not this one: the build
    // below still runs and may add failures of its own. The first failure reported is the one to
    // look at.
    change(src);
    // The output folder is kept apart from the sources, so whatever is found in it after the
    // build, the pack or a temporary file, was left by the build.
    const fs::path out_dir = src.parent_path() / "out";
    fs::create_directories(out_dir);
    std::ostringstream log, err;
    EXPECT_EQ(commandBuild(src, out_dir / "show.pack", log, err, testImporters()), 2) << name;
    // The words are looked for one by one, in no set order, so a case can name fragments from
    // different lines of the message.
    for (const auto& w : words) {
        EXPECT_NE(err.str().find(w), std::string::npos) << name << ": " << err.str();
    }
    EXPECT_TRUE(leftovers(out_dir).empty()) << name;
}

// Entry i is the opaque grey (i, i, i) in 8-bit values. The colours need not agree with the show's
// palette, since the tests that use this table as it stands look at sizes and layout, not at
// colours.
std::vector<std::array<uint8_t, 4>> greyPalette() {
    std::vector<std::array<uint8_t, 4>> plte(256);
    for (int i = 0; i < 256; ++i) plte[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 255};
    return plte;
}

TEST(PackTool, ABlockOverItsLimitNamesThePicturesToShrink) {
    // The wanted words include both "talker_" and "talker ": the first is found in the file names,
    // the second, with its space, in the slot names. The message must hold both.
    expectBuildError("overflow",
                     [](const fs::path& src) {
                         // Noise encodes as long literals: 14 such talker frames need far more than
                         // 64 KiB.
                         std::mt19937 random(3);
                         // One frame is 150 x 200 = 30,000 pixels, so the 14 come to 420,000 bytes
                         // before encoding, against a limit of 65,536. The seed is fixed and the
                         // standard defines the output of mt19937, so the pictures are the same on
                         // every run.
                         for (int i = 0; i < 14; ++i) {
                             std::vector<uint8_t> noise(150 * 200);
                             // Gives indices 16 to 215, clear of the first 16 entries, which hold
                             // the text colours.
                             for (auto& v : noise) v = static_cast<uint8_t>(16 + random() % 200);
                             char name[64];
                             // Two digits with a leading zero, as in talker_04.png: the name must
                             // match the file the manifest already lists, or the new picture would
                             // lie there unused.
                             std::snprintf(name, sizeof name, "pictures/talker_%02d.png", i);
                             writeIndexedPng(src / name, 150, 200, noise, greyPalette());
                         }
                     },
                     {"blockTalker would hold", "more than the 65,536", "shrink these pictures by",
                      "talker_", "talker "});
}

TEST(PackTool, UserErrorsNameTheFileAndTheProblem) {
    // One user mistake: `name` doubles as the test folder's name and so must differ from case to
    // case, `change` damages a good source folder, and `words` must all appear in the error.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"too wide",
         [](const fs::path& src) {
             // 256 is one more than the widest picture allowed, so this tests the edge of the
             // limit. The pixels are one flat colour and encode small, so the block's size limit
             // doesn't come into it.
             writeIndexedPng(src / "pictures/walker_2.png", 256, 100,
                             std::vector<uint8_t>(256 * 100, 20), greyPalette());
         },
         {"walker_2.png", "256 x 100 pixels", "at most 255"}},
        {"wrong size for the slot",
         [](const fs::path& src) {
             // A width of 150 is within the general limit of 255. The refusal must therefore come
             // from the slot, which wants exactly 160 x 200.
             writeIndexedPng(src / "pictures/backdrop_left.png", 150, 200,
                             std::vector<uint8_t>(150 * 200, 20), greyPalette());
         },
         {"backdrop_left.png", "150 x 200 pixels, but backdrop left must be 160 x 200"}},
        {"talker height",
         [](const fs::path& src) {
             writeIndexedPng(src / "pictures/talker_04.png", 120, 180,
                             std::vector<uint8_t>(120 * 180, 20), greyPalette());
         },
         {"talker_04.png", "talker 4 must be 200 rows high"}},
        {"missing file",
         [](const fs::path& src) { fs::remove(src / "pictures/sprite_3_right.png"); },
         {"sprite_3_right.png", "no such file"}},
        {"not a PNG",
         [](const fs::path& src) {
             // Five bytes are fewer than the eight of a PNG signature, so this also covers a file
             // that ends before the signature could be compared.
             writeFile(src / "pictures/anim_07_left.png", {'h', 'e', 'l', 'l', 'o'});
         },
         {"anim_07_left.png", "not a PNG file"}},
        {"cut PNG",
         [](const fs::path& src) {
             auto bytes = readBytes(src / "pictures/strip_a_2.png", 1u << 30, "a test file");
             // Half the file still begins with a valid signature. The error must then come from
             // decoding, with other words than the "not a PNG file" of the case above.
             bytes.resize(bytes.size() / 2);
             writeFile(src / "pictures/strip_a_2.png", bytes);
         },
         {"strip_a_2.png", "unreadable PNG"}},
        {"clips too long",
         [](const fs::path& src) {
             // 70,000 samples of one byte each are more than 65,536 on their own, so the block
             // overflows whatever the other clips hold. The message has to name this clip among
             // those to shorten.
             writeFile(src / "clip3.voc",
                       testpack::voiceFile(std::vector<uint8_t>(70000, 128), 190));
         },
         {"blockVoices", "shorten the clips by", "clip3.voc"}},
        {"broken voice file",
         [](const fs::path& src) {
             auto clip = testpack::voiceFile({1, 2, 3}, 190);
             // A .voc header is 20 bytes of signature followed by three words: the data offset at
             // 20, the version at 22 and the check word at 24. Zeroing byte 24 spoils the check
             // word and leaves the signature and the version as they were.
             clip[24] = 0;
             writeFile(src / "clip1.voc", clip);
         },
         {"clip1.voc", "check word"}},
        {"missing song",
         [](const fs::path& src) { fs::remove(src / "song.rol"); },
         {"song.rol", "no such file"}},
        {"bank too long",
         [](const fs::path& src) { writeFile(src / "bank.bnk", std::vector<uint8_t>(8097, 0)); },
         {"bank.bnk", "longer than the 8,096 bytes of the show's bank block (it is 8,097 bytes)"}},
        {"manifest typo",
         [](const fs::path& src) {
             // Appending works because a table header starts a new table wherever it stands. The
             // temporary stream closes at the end of the statement, before the build reads the
             // file.
             std::ofstream(src / "manifest.toml", std::ios::app) << "\n[extra]\nx = 1\n";
         },
         {"manifest.toml", "extra: unknown key"}},
        {"misspelt key: did you mean",
         [](const fs::path& src) {
             auto text = readBytes(src / "manifest.toml", 1u << 30, "a test file");
             std::string s(text.begin(), text.end());
             const auto at = s.find("song = ");
             ASSERT_NE(at, std::string::npos);
             // Swaps just the four letters of the key and keeps its value, so the file still
             // parses as TOML and the complaint is about the name. The suggestion has to come from
             // the nearest known key.
             s.replace(at, 4, "sogn");
             writeFile(src / "manifest.toml", std::vector<uint8_t>(s.begin(), s.end()));
         },
         {"manifest.toml", "music.sogn: unknown key; did you mean \"song\"?"}},
        {"misspelt top-level key",
         [](const fs::path& src) {
             auto text = readBytes(src / "manifest.toml", 1u << 30, "a test file");
             // The line goes in front because a key written after a table header belongs to that
             // table; at the end of the file it would no longer be top-level. TOML keys are
             // case-sensitive, so `Title` isn't `title`.
             std::string s = "Title = \"x\"\n" + std::string(text.begin(), text.end());
             writeFile(src / "manifest.toml", std::vector<uint8_t>(s.begin(), s.end()));
         },
         {"manifest.toml", "Title: unknown key; did you mean \"title\"?"}},
        {"manifest list too short",
         [](const fs::path& src) {
             auto text = readBytes(src / "manifest.toml", 1u << 30, "a test file");
             std::string s(text.begin(), text.end());
             const auto at = s.find("  \"pictures/talker_13.png\",\n");
             ASSERT_NE(at, std::string::npos);
             // Takes out the whole line with its comma and line break, so the list stays valid
             // TOML with 13 entries instead of 14.
             s.erase(at, std::strlen("  \"pictures/talker_13.png\",\n"));
             writeFile(src / "manifest.toml", std::vector<uint8_t>(s.begin(), s.end()));
         },
         {"pictures.talker", "holds 13 entries; it needs 14"}},
    };
    for (const Case& c : cases) expectBuildError(c.name, c.change, c.words);
}

TEST(PackTool, CheckAndContactSheetRefuseABrokenPack) {
    const fs::path dir = freshDir("broken");
    pack::ShowPack p = testpack::validPack();
    // writePack writes this layout without complaint, which is what lets the test make a broken
    // file. Finding the fault is left to the commands that read it.
    p.stored.layout.talker[2] = 1;  // into the middle of picture 0
    writeFile(dir / "bad.pack", pack::writePack(p));
    std::ostringstream log, err;
    EXPECT_EQ(commandCheck(dir / "bad.pack", log, err), 2);
    EXPECT_NE(err.str().find("blockTalker talker 2"), std::string::npos) << err.str();
    // The sheet goes through the same refusal as the check, and it must come before any output is
    // written, hence the look for sheet.png afterwards.
    EXPECT_EQ(commandContactSheet(dir / "bad.pack", dir / "sheet.png", log, err), 2);
    EXPECT_FALSE(fs::exists(dir / "sheet.png"));
    // The same fixture without the bad offset passes, which shows that the two refusals above came
    // from that one change.
    writeFile(dir / "good.pack", pack::writePack(testpack::validPack()));
    EXPECT_EQ(commandCheck(dir / "good.pack", log, err), 0) << err.str();
}

TEST(PackTool, SongWarningsArePrintedAndThePackIsStillWritten) {
    const fs::path src = sourceFolder("song warnings");
    // A score whose instrument the pack's bank lacks: the show plays it, the voice keeps its
    // instrument, and both commands say so without failing.
    std::ofstream(src / "warn.score") << "mode percussion\nvoice 1 { inst NOSUCH C4/4 }\n";
    std::string manifest;
    {
        // The braces close the input stream before the same file is opened again for writing.
        std::ifstream in(src / "manifest.toml");
        manifest.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t at = manifest.find("song = \"song.rol\"");
    ASSERT_NE(at, std::string::npos) << manifest;
    // 17 is the length of the text searched for: seven characters for `song = ` and ten for the
    // quoted name. A new file name there needs a new count.
    manifest.replace(at, 17, "song = \"warn.score\"");
    std::ofstream(src / "manifest.toml", std::ios::trunc) << manifest;

    std::ostringstream log, err;
    ASSERT_EQ(commandBuild(src, src / "show.pack", log, err, testImporters()), 0) << err.str();
    // The build knows the score: the warning names its line, not an offset in the song.
    const std::string line = "warning: " + (src / "warn.score").string() +
                             ": line 2: instrument \"NOSUCH\" is not in the bank " +
                             (src / "bank.bnk").string();
    EXPECT_NE(err.str().find(line), std::string::npos) << err.str();
    // One line break in the whole error text means one warning in all. A second one, say for the
    // same instrument from another stage of the build, would fail here.
    const std::string printed = err.str();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;

    // Fresh streams, so that the build's warning can't pass for the one the check must print
    // itself.
    std::ostringstream checkLog, checkErr;
    EXPECT_EQ(commandCheck(src / "show.pack", checkLog, checkErr), 0) << checkErr.str();
    // The check has the pack alone, without the score, so it can point to a voice and an offset in
    // the song block but not to a source line.
    EXPECT_NE(checkErr.str().find("warning: " + (src / "show.pack").string() +
                                  ": blockSong voice 1 at offset 0x"),
              std::string::npos)
        << checkErr.str();
    EXPECT_NE(checkLog.str().find("a good pack"), std::string::npos);
}

// --- PNG import ---

PngImage rgbaImage(int w, int h, const std::vector<std::array<uint8_t, 4>>& pixels) {
    // Builds a true-colour picture in memory, without a file. Nothing compares the number of
    // pixels with w times h, so the caller must pass exactly that many, row by row.
    PngImage image;
    image.width = w;
    image.height = h;
    for (const auto& p : pixels) image.rgba.insert(image.rgba.end(), p.begin(), p.end());
    return image;
}

// Red holds i % 64 and green holds i / 64 in steps of 20, so all 256 entries differ and a colour
// leads back to one index. Entry 94 is (30, 20, 5): 94 = 64 + 30. The values stay within the 6-bit
// range of 0 to 63.
Palette testPalette() {
    Palette p{};
    for (int i = 0; i < 256; ++i) {
        p[i * 3] = static_cast<uint8_t>(i % 64);
        p[i * 3 + 1] = static_cast<uint8_t>((i / 64) * 20);
        p[i * 3 + 2] = 5;
    }
    return p;
}

TEST(PictureImport, IndexedPicturesKeepTheirIndicesWhereTheColoursAgree) {
    Palette pal = testPalette();
    // Entry 70 holds the colour of entry 6.
    std::copy(&pal[6 * 3], &pal[6 * 3 + 3], &pal[70 * 3]);
    PngImage image;
    image.width = 3;
    image.height = 1;
    image.indexed = true;
    image.palette.resize(256);
    for (int i = 0; i < 256; ++i) {
        // The palette in memory holds 6-bit values and the one in a PNG 8-bit values, so each is
        // widened first. After this the picture's table agrees with `pal` at each index, and the
        // next lines break that at 9 and 71.
        image.palette[i] = {to8(pal[i * 3]), to8(pal[i * 3 + 1]), to8(pal[i * 3 + 2]), 255};
    }
    image.palette[9] = {0, 0, 0, 0};       // transparent through tRNS
    image.palette[71] = image.palette[6];  // another colour of entry 6, at index 71
    // Three pixels for three outcomes: 70 agrees with the palette and is kept, 9 is transparent,
    // and 71 now shows the colour of entry 6 where the palette has (7, 20, 5), so it must be
    // looked up by colour. Both 6 and 70 hold that colour, and the lower one wins.
    image.indices = {70, 9, 71};
    std::vector<std::string> warnings;
    const pack::Bitmap b = mapPicture(image, pal, {}, "x.png", warnings);
    EXPECT_EQ(b.index[0], 70);  // kept: entry 70 has that colour
    EXPECT_EQ(b.opaque[1], 0);
    EXPECT_EQ(b.index[2], 6);  // looked up by colour: the first entry that holds it
    EXPECT_TRUE(warnings.empty());
}

TEST(PictureImport, RgbaAlphaKeyColourAndNearestColours) {
    const Palette pal = testPalette();
    // Entry 30 is (30, 0, 5) in 6-bit values. The pixels below are variations of this one colour,
    // so each differs from an exact match in one respect.
    const uint8_t r = to8(pal[30 * 3]), g = to8(pal[30 * 3 + 1]), bl = to8(pal[30 * 3 + 2]);
    const std::vector<std::array<uint8_t, 4>> pixels = {
        {r, g, bl, 255},               // exact: entry 30
        {r, g, bl, 127},               // alpha below 128: transparent
        {r, g, bl, 128},               // alpha 128: drawn
        {255, 0, 255, 255},            // the key colour
        {uint8_t(r + 1), g, bl, 255},  // same 6-bit value: still exact
        {r, to8(17), bl, 255},         // off the palette: nearest is entry 94 (green 20)
        {r, to8(17), bl, 255},
    };
    std::vector<std::string> warnings;
    Transparency t;
    // No palette entry comes near this colour, since the blue of each is 5. Were the key ignored,
    // the pixel would be drawn in some nearest entry and counted in the warning.
    t.key = Rgb{255, 0, 255};
    const pack::Bitmap b = mapPicture(rgbaImage(7, 1, pixels), pal, t, "pic.png", warnings);
    EXPECT_EQ(b.opaque, (std::vector<uint8_t>{1, 0, 1, 0, 1, 1, 1}));
    EXPECT_EQ(b.index[0], 30);
    EXPECT_EQ(b.index[2], 30);
    EXPECT_EQ(b.index[4], 30);
    // The pixel is (30, 17, 5) in 6-bit values. Entry 94 misses its green by 3 and entry 30 by 17,
    // while red and blue fit both, so 94 is nearest.
    EXPECT_EQ(b.index[5], 94);
    EXPECT_EQ(b.index[6], 94);
    // The two off-palette pixels have the same colour, so there is one warning that counts pixels
    // and colours apart: 2 pixels, 1 colour. A warning for each pixel would fail here.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "pic.png: 2 pixels in 1 colours not in the palette were mapped to the nearest entry");
}

TEST(PictureImport, PngFilesOfEveryKindReadBack) {
    const fs::path dir = freshDir("png");
    const Palette pal = testPalette();
    std::vector<std::string> warnings;
    // Indexed, with a transparent entry.
    auto plte = greyPalette();
    // Replaces the greys with the palette's own colours, so that reading the file back can keep
    // the indices without looking for a nearest match.
    for (int i = 0; i < 256; ++i)
        plte[i] = {to8(pal[i * 3]), to8(pal[i * 3 + 1]), to8(pal[i * 3 + 2]), 255};
    // Alpha 0 in one table entry makes each pixel with index 5 transparent. The two such pixels in
    // the picture come back with index 0 as well as opaque 0.
    plte[5][3] = 0;
    writeIndexedPng(dir / "i.png", 4, 2, {1, 5, 200, 3, 3, 3, 5, 255}, plte);
    const pack::Bitmap bi = importPicture(dir / "i.png", pal, {}, warnings);
    EXPECT_EQ(bi.index, (std::vector<uint8_t>{1, 0, 200, 3, 3, 3, 0, 255}));
    EXPECT_EQ(bi.opaque, (std::vector<uint8_t>{1, 0, 1, 1, 1, 1, 0, 1}));
    // RGBA.
    std::vector<uint8_t> rgba;
    for (int i : {40, 41})
        rgba.insert(rgba.end(), {to8(pal[i * 3]), to8(pal[i * 3 + 1]), to8(pal[i * 3 + 2]), 255});
    // The transparent pixel is black with alpha 0. Its colour must not matter: it gets index 0,
    // and no warning is given for it.
    rgba.insert(rgba.end(), {0, 0, 0, 0});
    writeRgbaPng(dir / "c.png", 3, 1, rgba);
    const pack::Bitmap bc = importPicture(dir / "c.png", pal, {}, warnings);
    EXPECT_EQ(bc.index, (std::vector<uint8_t>{40, 41, 0}));
    EXPECT_EQ(bc.opaque, (std::vector<uint8_t>{1, 1, 0}));
    EXPECT_TRUE(warnings.empty());
    // Garbage after a PNG signature.
    std::vector<uint8_t> junk = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A,
                                 0x0A, 0,   0,   0,   13,   'I',  'H'};
    // The 14 bytes are the signature, the length 13 of a header chunk and the first two letters of
    // its name. The file passes as a PNG and then stops, and this must end in an ImportError like
    // other bad input.
    EXPECT_THROW(readPngBytes(junk, "junk.png", 255), ImportError);
}

// --- palettes ---

TEST(PaletteImport, ReadsGimpJascAndRawPalettes) {
    const fs::path dir = freshDir("palette");
    std::ofstream(dir / "p.gpl") << "GIMP Palette\nName: x\nColumns: 4\n#\n"
                                    "  0   0   0\tblack\n170  85   0 brown\n255 255 255\n";
    const Palette g = readPaletteFile(dir / "p.gpl");
    // Files with 8-bit colours are brought down to 6 bits: 170 becomes 42, 85 becomes 21 and 255
    // becomes 63, each a division by 4 rounded down. Byte 3 is the red of entry 1 and byte 6 the
    // red of entry 2.
    EXPECT_EQ(g[3], 42);
    EXPECT_EQ(g[4], 21);
    EXPECT_EQ(g[6], 63);
    std::ofstream(dir / "p.pal") << "JASC-PAL\r\n0100\r\n2\r\n8 12 255\r\n4 4 4\r\n";
    const Palette j = readPaletteFile(dir / "p.pal");
    // The same division by 4 applies to the JASC file: 8, 12 and 255 give 2, 3 and 63. Its lines
    // end in CR LF, so the reader must cope with the extra character.
    EXPECT_EQ(j[0], 2);
    EXPECT_EQ(j[1], 3);
    EXPECT_EQ(j[2], 63);
    EXPECT_EQ(j[3], 1);
    // 768 bytes are 256 entries of three. The raw values are taken as they are, not divided, so
    // the file must already be in 6 bits.
    std::vector<uint8_t> raw(768);
    for (int i = 0; i < 768; ++i) raw[i] = static_cast<uint8_t>(i % 64);
    writeFile(dir / "p.raw", raw);
    const Palette r = readPaletteFile(dir / "p.raw");
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), r.begin()));
    // 64 is the first value that doesn't fit in 6 bits, and a single one is enough to refuse the
    // file.
    raw[100] = 64;
    writeFile(dir / "bad.raw", raw);
    EXPECT_THROW(readPaletteFile(dir / "bad.raw"), ImportError);
    std::ofstream(dir / "bad.gpl") << "GIMP Palette\n1 2\n";
    EXPECT_THROW(readPaletteFile(dir / "bad.gpl"), ImportError);
    // The text colours are written over entries 0-15, with a warning naming the changed ones.
    Palette forced = r;
    std::vector<std::string> warnings;
    forceTextColours(forced, "p.raw", warnings);
    // In the raw palette entry 6 holds bytes 18, 19 and 20, whose values are those same numbers.
    // It must now be the text brown (42, 21, 0), and the warning must quote the old values.
    EXPECT_EQ(forced[6 * 3], 42);
    EXPECT_EQ(forced[6 * 3 + 1], 21);
    EXPECT_EQ(forced[6 * 3 + 2], 0);
    // Entry 16 is the first one that belongs to the pictures, so it has to come through untouched.
    EXPECT_EQ(forced[16 * 3], r[16 * 3]);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("p.raw"), std::string::npos);
    EXPECT_NE(warnings[0].find("6 (18, 19, 20)"), std::string::npos) << warnings[0];
    // A palette that already has them: no warning.
    warnings.clear();
    forceTextColours(forced, "again", warnings);
    EXPECT_TRUE(warnings.empty());
    // Written as .gpl and read back: the same 6-bit values.
    std::ofstream(dir / "back.gpl") << gimpPaletteText(forced, "back");
    // Writing widens the values to 8 bits and reading narrows them again. The whole palette must
    // survive that, or unpacking and rebuilding would shift colours.
    EXPECT_EQ(readPaletteFile(dir / "back.gpl"), forced);
}

TEST(PaletteImport, DerivedPaletteHoldsTheTextColoursThenThePicturesColours) {
    const std::vector<Rgb> colours = {{42, 21, 0}, {1, 2, 3}, {4, 5, 6}, {1, 2, 3}};
    // Entries 0 to 15 are taken by the text colours. (42, 21, 0) is one of them and gets no new
    // entry, (1, 2, 3) goes to 16, (4, 5, 6) to 17, and the second (1, 2, 3) is dropped. Entry 18
    // is left at zero.
    const Palette p = paletteFromColours(colours, "m");
    EXPECT_EQ(p[16 * 3], 1);
    EXPECT_EQ(p[17 * 3 + 2], 6);
    EXPECT_EQ(p[18 * 3], 0);  // brown was a text colour already; the repeat is not added
    std::vector<Rgb> many;
    // Makes 241 different colours: red counts to 63 and green goes up at each wrap. 256 entries
    // less 16 for text leave 240, so this is one too many. None may equal a text colour, or that
    // one would cost no entry and the list would fit.
    for (int i = 0; i < 241; ++i) many.push_back({uint8_t(i % 64), uint8_t(i / 64), 33});
    EXPECT_THROW(paletteFromColours(many, "m"), ImportError);
    // Without the last one there are exactly 240, which must still be accepted.
    many.pop_back();
    EXPECT_NO_THROW(paletteFromColours(many, "m"));
}

// --- contact sheet and font ---

TEST(ContactSheet, ShowsEveryPictureAndItsLabel) {
    const pack::ShowPack p = testpack::validPack();
    const RgbImage sheet = contactSheet(p);
    // 93 slots, 8 to a row: 12 rows of cells 235 wide (223 + margins) and 242 high (200 +
    // margins + three label lines).
    ASSERT_EQ(sheet.width % 8, 0);
    // Eight cells to a row, so cell n in the first row starts at x = n * cell_w. The pixel
    // positions below are built on that.
    const int cell_w = sheet.width / 8;
    EXPECT_EQ(cell_w, 223 + 12);
    EXPECT_EQ(sheet.height, 12 * (200 + 12 + 30));
    // Cell 0 is the backdrop's left half, drawn in colour 16 from its top-left pixel on.
    auto rgb = [&](int index) {
        return (to8(p.stored.masterPalette[index * 3]) << 16) |
               (to8(p.stored.masterPalette[index * 3 + 1]) << 8) |
               to8(p.stored.masterPalette[index * 3 + 2]);
    };
    // A picture starts 6 pixels in from the cell's left and top edges. For a half of 160 x 200 the
    // corners are (6, 6) and (165, 205), and testing both catches a picture that is moved or cut.
    EXPECT_EQ(sheet.get(6, 6), static_cast<uint32_t>(rgb(16)));
    EXPECT_EQ(sheet.get(6 + 159, 6 + 199), static_cast<uint32_t>(rgb(16)));
    // Cell 2 is talker 0: its frame is transparent (checkerboard), its inside colour 18.
    const uint32_t corner = sheet.get(2 * cell_w + 6, 6);
    // Either grey will do: which square of the checkerboard falls on this pixel doesn't matter,
    // just that no picture colour covers it.
    EXPECT_TRUE(corner == 0x9A9A9A || corner == 0x6A6A6A);
    EXPECT_EQ(sheet.get(2 * cell_w + 6 + 5, 6 + 5), static_cast<uint32_t>(rgb(18)));
    // The label of cell 1 starts with the glyph of 'b' in white.
    const int label_y = 6 + 200 + 2;
    int white = 0;
    const uint8_t* b = glyphRows('b');
    for (int r = 0; r < kGlyphHeight; ++r) {
        for (int c = 0; c < kGlyphWidth; ++c) {
            // Each glyph row is one byte with its leftmost pixel in bit 4, so column 0 tests 0x10
            // and column 2 tests 0x04.
            const bool on = b[r] & (0x10 >> c);
            // Compares in both directions: a missing white pixel fails, and so does a white one
            // where the glyph has none.
            EXPECT_EQ(sheet.get(cell_w + 6 + c, label_y + r) == 0xFFFFFF, on) << r << "," << c;
            white += on;
        }
    }
    // The loop above would also pass with an empty glyph on an unlabelled cell. This makes sure
    // that something was drawn.
    EXPECT_GT(white, 10);
}

TEST(ContactSheet, EveryPrintableCharacterHasItsOwnGlyph) {
    std::set<std::vector<uint8_t>> seen;
    // Runs from '!' to '~', 94 characters. The space at 0x20 is left out because its glyph may be
    // blank, which the second check below would refuse.
    for (char c = 0x21; c < 0x7F; ++c) {
        const uint8_t* rows = glyphRows(c);
        std::vector<uint8_t> v(rows, rows + kGlyphHeight);
        EXPECT_TRUE(seen.insert(v).second) << "glyph of '" << c << "' repeats another";
        // Counts the empty rows. If all kGlyphHeight of them are zero, the character would be
        // invisible on the sheet.
        EXPECT_NE(std::count(v.begin(), v.end(), 0), kGlyphHeight) << c;
    }
}

TEST(ContactSheet, TextScreenPictureUsesTheCellColours) {
    TextScreen s{};
    // 2,000 cells are 80 columns by 25 rows, two bytes each: the character, then its attribute. In
    // the attribute the high four bits are the background and the low four the foreground, so 0x1E
    // is colour 14 on colour 1.
    for (int i = 0; i < 2000; ++i) {
        s[i * 2] = ' ';
        s[i * 2 + 1] = 0x1E;  // yellow on blue
    }
    s[0] = 0xDB;  // full block: all foreground
    const RgbImage image = textScreenPicture(s);
    // 640 x 400 for 80 x 25 cells makes a cell 8 x 16 pixels. Pixel (3, 3) is then inside cell 0,
    // the full block, and (11, 3) inside cell 1, a space that shows its background.
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    EXPECT_EQ(image.get(3, 3), 0xFFFF55u);
    EXPECT_EQ(image.get(8 + 3, 3), 0x0000AAu);
}

}  // namespace
}  // namespace packtool

namespace packtool {
namespace {

// The program itself: its help and its exit status.
using ToolRun = testing_support::CommandRun;
ToolRun runTool(const std::string& args) {
    // `2>&1` sends the error stream into the same output, so the tests can look for error messages
    // in it as well as for the help.
    return testing_support::runCommand(testing_support::kPackTool + " " + args + " 2>&1");
}

TEST(PackToolCommand, HelpShowsExamplesAndErrorsExitWithTwo) {
    const ToolRun help = runTool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("Examples:"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("dialtone-pack contact-sheet"), std::string::npos);
    const fs::path dir = freshDir("command");
    const ToolRun missing = runTool("check " + (dir / "none.pack").string());
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.output.find("none.pack: there is no such file"), std::string::npos)
        << missing.output;
    // A command that doesn't exist gives the same status 2 as a file that doesn't exist, so a
    // script has one value to test for.
    const ToolRun wrong = runTool("frobnicate");
    EXPECT_EQ(wrong.status, 2) << wrong.output;
    writeFile(dir / "good.pack", pack::writePack(testpack::validPack()));
    const ToolRun sheet = runTool("contact-sheet " + (dir / "good.pack").string() + " " +
                                  (dir / "sheet.png").string());
    EXPECT_EQ(sheet.status, 0) << sheet.output;
    // The sheet is 1,880 pixels wide, far beyond the 255 that show pictures are held to, so it's
    // read with a much larger figure.
    const PngImage png = readPngFile(dir / "sheet.png", 100000);
    EXPECT_EQ(png.width, 8 * 235);
}

}  // namespace
}  // namespace packtool

namespace packtool {
namespace {

// The colour every pixel shows (0xFF000000 where transparent), through a 6-bit palette.
std::vector<uint32_t> shownColours(const pack::Bitmap& b, const uint8_t* palette6) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < b.index.size(); ++i) {
        const uint8_t* c = &palette6[b.index[i] * 3];
        // Each channel has 6 bits, so a colour fills at most the low 18 bits and can't equal the
        // 0xFF000000 that marks transparency. Comparing colours instead of indices matters here,
        // because a derived palette gives the same colours new numbers.
        out.push_back(b.opaque[i] ? (c[0] << 12) | (c[1] << 6) | c[2] : 0xFF000000u);
    }
    return out;
}

TEST(PackTool, ADerivedPaletteKeepsEveryPicturesColours) {
    const fs::path src = sourceFolder("derive");
    auto text = readBytes(src / "manifest.toml", 1u << 30, "a test file");
    std::string s(text.begin(), text.end());
    // If the manifest didn't hold this text, `find` would return npos and `replace` would throw
    // std::out_of_range, so the test can't go on with an unchanged file.
    s.replace(s.find("palette = \"palette.gpl\""), std::strlen("palette = \"palette.gpl\""),
              "palette = \"derive\"");
    writeFile(src / "manifest.toml", std::vector<uint8_t>(s.begin(), s.end()));
    std::vector<std::string> warnings;
    const pack::ShowPack built =
        buildPack(readManifest(src / "manifest.toml"), warnings, testImporters());
    // `warnings[0]` is evaluated only when the check fails, and then there is at least one
    // warning, so an empty list does no harm.
    EXPECT_TRUE(warnings.empty()) << warnings[0];
    const pack::ShowPack original = testpack::validPack();
    // Text colours first, then the pictures' colours in first-use order: the backdrop's 16, ...
    for (int i = 0; i < 16 * 3; ++i)
        EXPECT_EQ(built.stored.masterPalette[i], kTextColours[i / 3][i % 3]);
    // Compares one entry of three bytes. The backdrop comes first and is painted in entry 16, so
    // that entry keeps its place; later ones may move, and the loop below covers them through what
    // they show.
    EXPECT_EQ(0, std::memcmp(&built.stored.masterPalette[16 * 3],
                             &original.stored.masterPalette[16 * 3], 3));
    // Every picture shows the same colours as before, pixel for pixel.
    const auto slots_a = pack::pictureSlots(original.stored.layout);
    const auto slots_b = pack::pictureSlots(built.stored.layout);
    ASSERT_EQ(slots_a.size(), slots_b.size());
    // Slot i is the same picture in both packs, but each copy is decoded from its own block and
    // offset and looked up in its own palette, since any of these may differ between the two.
    for (size_t i = 0; i < slots_a.size(); ++i) {
        pack::Bitmap a, b;
        ASSERT_FALSE(
            pack::decodeRleImage(original.blocks[slots_a[i].block], slots_a[i].offset, "a", a));
        ASSERT_FALSE(
            pack::decodeRleImage(built.blocks[slots_b[i].block], slots_b[i].offset, "b", b));
        EXPECT_EQ(shownColours(a, original.stored.masterPalette),
                  shownColours(b, built.stored.masterPalette))
            << slots_a[i].name;
    }
}

TEST(PackTool, TransparencyWhereTheScreenMustBeCoveredIsWarnedAbout) {
    const fs::path src = sourceFolder("opaque");
    // A key colour that the backdrop's left half is painted in makes it all transparent.
    const pack::ShowPack p = testpack::validPack();
    const uint8_t* c = &p.stored.masterPalette[16 * 3];
    char key[16];
    // Writes the key as # and six hex digits from the widened 8-bit values: eight characters with
    // the closing zero, within the 16 of the buffer.
    std::snprintf(key, sizeof key, "#%02X%02X%02X", to8(c[0]), to8(c[1]), to8(c[2]));
    auto text = readBytes(src / "manifest.toml", 1u << 30, "a test file");
    std::string s(text.begin(), text.end());
    const std::string from = "  \"pictures/backdrop_left.png\",";
    // A picture can be given as a plain string or as an inline table with a file and a key. This
    // turns the first form into the second for one entry and leaves the rest of the list alone.
    s.replace(s.find(from), from.size(),
              "  { file = \"pictures/backdrop_left.png\", key = \"" + std::string(key) + "\" },");
    writeFile(src / "manifest.toml", std::vector<uint8_t>(s.begin(), s.end()));
    std::vector<std::string> warnings;
    const pack::ShowPack built =
        buildPack(readManifest(src / "manifest.toml"), warnings, testImporters());
    // The left half is 160 x 200 = 32,000 pixels of that colour, hence the count in the warning.
    // There is one warning for the picture, and the pack is still built.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("32000 transparent pixels in backdrop left"), std::string::npos)
        << warnings[0];
    // The manifest written back keeps the picture's key.
    Manifest m = readManifest(src / "manifest.toml");
    ASSERT_TRUE(m.backdrop[0].key);
    EXPECT_NE(manifestText(m).find(std::string("key = \"") + key + "\""), std::string::npos);
}

}  // namespace
}  // namespace packtool

namespace packtool {
namespace {

TEST(Manifest, WrittenTextReadsBackAndThePathHasADefault) {
    Manifest m;
    // The path is never opened. It gives the folder against which relative names are resolved, so
    // t3.png becomes /show/t3.png.
    m.file = "/show/manifest.toml";
    // Quotes and a backslash in the title make the writer escape them and the parser undo it.
    m.title = "Say \"hi\" \\ bye";
    m.palette = "pal.gpl";
    m.key = Rgb{1, 2, 254};
    m.song = "s.score";
    m.bank = "b.instruments";
    m.screen = "e.txt";
    m.screenAttribute = 0x1E;
    // Each clip gets a rate of its own, 11,025 plus its number, so clips that changed places would
    // be noticed: clip 2 must come back with 11,027.
    for (int i = 0; i < kVoiceClips; ++i)
        m.clips[i] = {"c" + std::to_string(i) + ".wav", 11025u + i, std::nullopt, ""};
    // Replaces clip 1 with a spoken one: no file name, a text with quotes in it and a note. This
    // covers the other form in which a clip can be written.
    m.clips[1] = ClipSource{"", 9000, SpeechSource{"Call \"now\"!", "en-us", 12, 300}, "a note"};
    auto pic = [](const std::string& n) { return PictureSource{n + ".png", std::nullopt}; };
    m.backdrop = {pic("l"), PictureSource{"r.png", Rgb{9, 8, 7}}};
    for (int i = 0; i < kTalkerFrames; ++i) m.talker[i] = pic("t" + std::to_string(i));
    // Starts at -5 so that negative rows are written and read as well.
    for (int i = 0; i < kWalkerPoses; ++i)
        m.walker[i] = {pic("w" + std::to_string(i)), int16_t(-5 + i)};
    for (int i = 0; i < kSpritePairs; ++i)
        m.sprites[i] = {pic("sl"), pic("sr" + std::to_string(i))};
    m.closingBase = pic("base");
    for (int i = 0; i < kStripPictures; ++i) m.stripA[i] = pic("a"), m.stripB[i] = pic("b");
    // i / 10 rounds down, so frames 0 to 9 go to block A, 10 to 19 to B and those from 20 on to C.
    // Frame 26 is therefore looked for in C below. This relies on the three block numbers being
    // consecutive.
    for (int i = 0; i < kAnimFrames; ++i) m.anim[i] = {pic("al"), pic("ar"), blockFramesA + i / 10};
    for (int i = 0; i < kSpritePathSteps; ++i) m.spritePath[i] = {int16_t(-30 * i), int16_t(i)};
    const std::string text = manifestText(m);
    const Manifest back = parseManifest(text, m.file);
    std::string uncommented = text;  // a comment is for the reader: it does not read back
    // 9 is the length of the note's line with its line break. Taking it out leaves the text that a
    // manifest without the note would give.
    uncommented.erase(uncommented.find("# a note\n"), 9);
    // Comparing the two written texts covers every field that gets written, without a check for
    // each. The single checks after it catch a value that is lost in the same way both times.
    EXPECT_EQ(manifestText(back), uncommented);
    EXPECT_EQ(back.title, m.title);
    EXPECT_EQ(back.backdrop[1].key, m.backdrop[1].key);
    EXPECT_EQ(back.anim[26].block, blockFramesC);
    EXPECT_EQ(back.walker[0].row, -5);
    EXPECT_EQ(back.spritePath[29].x, -870);
    EXPECT_EQ(back.clips[2].rate_hz, 11027u);
    EXPECT_EQ(back.clips[1].speech, m.clips[1].speech);
    EXPECT_EQ(back.clips[1].rate_hz, 9000u);
    // The file counts clips from 1, so `clips[1]` is voiceClip2. The note must stand directly
    // above its clip.
    EXPECT_NE(text.find("# a note\nvoiceClip2 = { say = \"Call \\\"now\\\"!\""), std::string::npos)
        << text;
    EXPECT_EQ(back.screenAttribute, 0x1E);
    EXPECT_EQ(back.resolve(back.talker[3].file), fs::path("/show/t3.png"));
    // Without [sprite_path] the show's standard path is taken.
    const Manifest standard = parseManifest(text.substr(0, text.find("[sprite_path]")), m.file);
    EXPECT_EQ(standard.spritePath[0].x, 11);
    EXPECT_EQ(standard.spritePath[0].y, -165);
    EXPECT_EQ(standard.spritePath[19].y, 65);
    EXPECT_EQ(standard.spritePath[29].x, -33);
    // Frames name their block all or none.
    std::string half = text;
    const auto at = half.find(", block = \"A\"");
    // Removes the first match and no other, so one frame has no block while the rest still name
    // theirs. That mixture must be refused.
    half.erase(at, std::strlen(", block = \"A\""));
    EXPECT_THROW(parseManifest(half, m.file), ImportError);
}

}  // namespace
}  // namespace packtool

namespace packtool {
namespace {

// Animation frame halves whose top 100 rows are noise: 16,502 bytes each, 33,004 a frame.
void noisyFrames(const fs::path& src, std::initializer_list<int> frames) {
    // The generator starts afresh on each call, so frames made in separate calls can have equal
    // pixels: a later call for frame 3 gives it those of frame 0. Within one call the frames
    // differ.
    std::mt19937 random(11);
    for (int f : frames) {
        for (const char* side : {"left", "right"}) {
            std::vector<uint8_t> pixels(160 * 200, 20);
            // The first 16,000 of the 32,000 pixels, which are the top 100 rows. The rest keep the
            // flat value 20 and add little to the encoded size, so the total is set by the noise.
            for (int i = 0; i < 160 * 100; ++i)
                pixels[i] = static_cast<uint8_t>(16 + random() % 200);
            char name[64];
            std::snprintf(name, sizeof name, "pictures/anim_%02d_%s.png", f, side);
            writeIndexedPng(src / name, 160, 200, pixels, greyPalette());
        }
    }
}

void dropAnimBlocks(const fs::path& src) {
    auto bytes = readBytes(src / "manifest.toml", 1u << 30, "a test file");
    std::string s(bytes.begin(), bytes.end());
    for (const char* b : {", block = \"A\"", ", block = \"B\"", ", block = \"C\""}) {
        // Searches again from the start after each removal and stops when nothing is found. All
        // frames must lose their block together, since a manifest that names some and not others
        // is refused.
        for (size_t at; (at = s.find(b)) != std::string::npos;) s.erase(at, std::strlen(b));
    }
    writeFile(src / "manifest.toml", std::vector<uint8_t>(s.begin(), s.end()));
}

TEST(PackTool, AnimationFramesFillBlocksAThenBThenC) {
    const fs::path src = sourceFolder("anim-fill");
    dropAnimBlocks(src);
    // Two such frames need 66,008 bytes, more than the 65,536 of one block, so each block can take
    // one. Frame 0 fills A, frame 1 goes to B and frame 2 to C.
    noisyFrames(src, {0, 1, 2});
    std::vector<std::string> warnings;
    const pack::ShowPack p =
        buildPack(readManifest(src / "manifest.toml"), warnings, testImporters());
    EXPECT_EQ(p.stored.layout.anim[0].block, blockFramesA);
    EXPECT_EQ(p.stored.layout.anim[1].block, blockFramesB);  // A has no room for a second
    // The small frames go to C too, though A and B still have over 32,000 bytes free each. The
    // filling keeps the frames in order and doesn't go back to an earlier block.
    for (int i = 2; i < kAnimFrames; ++i)
        EXPECT_EQ(p.stored.layout.anim[i].block, blockFramesC) << i;
    EXPECT_EQ(p.blocks[blockFramesA].size(), 33004u);
    EXPECT_FALSE(pack::checkPack(p));
    // One more such frame and the three blocks cannot hold them all.
    noisyFrames(src, {3});
    std::ostringstream log, err;
    EXPECT_EQ(commandBuild(src, src / "show.pack", log, err, testImporters()), 2);
    EXPECT_NE(err.str().find("the animation frames (blockFramesA, B and C) would hold"),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("anim 0 left"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(src / "show.pack"));
}

}  // namespace
}  // namespace packtool

namespace packtool {
namespace {

// A PNG written byte by byte (zlib stream of stored blocks), for the kinds our writer does not
// make: grey, grey with alpha, 16-bit, 4-bit indexed, RGB with a tRNS colour.
uint32_t crc32(const uint8_t* p, size_t n) {
    // The CRC that PNG uses, worked bit by bit without a table: it starts with all ones and is
    // inverted at the end. A wrong value would have the chunk refused before its contents were
    // tested.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // `0u - (c & 1)` is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in just when a 1 is shifted out.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}
void be32(std::vector<uint8_t>& v, uint32_t x) {
    // Highest byte first, as PNG stores its numbers: 13 becomes 0, 0, 0, 13.
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}
void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    // The length counts the data alone, but the checksum covers the four letters of the type as
    // well, which is why `body` joins the two.
    be32(png, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    be32(png, crc32(body.data(), body.size()));
}
// `rows` are the raw scanlines without their filter byte.
std::vector<uint8_t> handmadePng(int w, int h, int depth, int colour_type,
                                 const std::vector<std::vector<uint8_t>>& rows,
                                 const std::vector<uint8_t>& plte = {},
                                 const std::vector<uint8_t>& trns = {}) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    be32(ihdr, w);
    be32(ihdr, h);
    // After depth and colour type come compression, filter method and interlacing, all zero:
    // deflate, the standard filters, no interlacing.
    ihdr.insert(ihdr.end(), {uint8_t(depth), uint8_t(colour_type), 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    // The order is fixed by the format: the palette before its transparency, and both before the
    // image data.
    if (!plte.empty()) chunk(png, "PLTE", plte);
    if (!trns.empty()) chunk(png, "tRNS", trns);
    std::vector<uint8_t> raw;
    for (const auto& r : rows) {
        // Each scanline begins with its filter type. Zero means unfiltered, so the row's bytes can
        // follow as they are.
        raw.push_back(0);
        raw.insert(raw.end(), r.begin(), r.end());
    }
    std::vector<uint8_t> z = {0x78, 0x01, 0x01};  // one final stored block
    // A stored block gives its length in 16 bits, low byte first, and then the same 16 bits
    // inverted. The scanlines with their filter bytes must therefore stay within 65,535 bytes,
    // which the tiny pictures here do.
    z.push_back(static_cast<uint8_t>(raw.size()));
    z.push_back(static_cast<uint8_t>(raw.size() >> 8));
    z.push_back(static_cast<uint8_t>(~raw.size()));
    z.push_back(static_cast<uint8_t>(~raw.size() >> 8));
    z.insert(z.end(), raw.begin(), raw.end());
    uint32_t a = 1, b = 0;
    // Adler-32, the checksum that ends a zlib stream: `a` sums the bytes from 1 and `b` sums the
    // values of `a`. A single zero byte gives a = 1 and b = 1. Unlike the block length it is
    // stored highest byte first.
    for (uint8_t x : raw) a = (a + x) % 65521, b = (b + a) % 65521;
    be32(z, (b << 16) | a);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

TEST(PictureImport, ReadsGreyDeepAndPackedPngs) {
    // Palette entries: 40 (6-bit 10,10,10), 41 (50,50,50), 42 (20,30,40).
    Palette pal{};
    // 6-bit values, placed from entry 40 on. The entries differ clearly from one another and from
    // the black that fills the rest, so a wrong reading of a sample lands on a wrong index.
    const uint8_t entries[3][3] = {{10, 10, 10}, {50, 50, 50}, {20, 30, 40}};
    for (int e = 0; e < 3; ++e) std::copy(entries[e], entries[e] + 3, &pal[(40 + e) * 3]);
    const uint8_t g0 = to8(10), g1 = to8(50);
    struct Case {
        const char* name;
        std::vector<uint8_t> png;
        std::vector<uint8_t> index;
        std::vector<uint8_t> opaque;
    };
    // In the 16-bit case the high byte of each sample decides: the odd low bytes change nothing,
    // and alpha 0x7FFF counts as 127, so that pixel is transparent. A tRNS colour has two bytes
    // for each channel, so 0, 1, 0, 2, 0, 3 matches the pixel (1, 2, 3). In the 4-bit case the
    // bytes 0x01 and 0x20 hold indices 0, 1, 2 and one unused half; tRNS covers two entries, and
    // the third stays opaque.
    const Case cases[] = {
        {"grey 8-bit", handmadePng(2, 1, 8, 0, {{g0, g1}}), {40, 41}, {1, 1}},
        {"grey and alpha", handmadePng(2, 1, 8, 4, {{g0, 255, g1, 0}}), {40, 0}, {1, 0}},
        {"RGBA 16-bit",
         handmadePng(2, 1, 16, 6,
                     {{to8(20), 0x12, to8(30), 0x34, to8(40), 0x56, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0,
                       0x7F, 0xFF}}),
         {42, 0},
         {1, 0}},
        {"RGB with a tRNS colour",
         handmadePng(2, 1, 8, 2, {{g1, g1, g1, 1, 2, 3}}, {}, {0, 1, 0, 2, 0, 3}),
         {41, 0},
         {1, 0}},
        {"4-bit indexed",
         handmadePng(3, 1, 4, 3, {{0x01, 0x20}},
                     {g0, g0, g0, g1, g1, g1, to8(20), to8(30), to8(40)}, {255, 0}),
         {40, 0, 42},
         {1, 0, 1}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> warnings;
        PngImage image;
        // An exception is turned into a failure of this one case, so the kinds after it are still
        // tried.
        try {
            image = readPngBytes(c.png, c.name, 255);
        } catch (const ImportError& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        const pack::Bitmap b = mapPicture(image, pal, {}, c.name, warnings);
        EXPECT_EQ(b.opaque, c.opaque) << c.name;
        EXPECT_EQ(b.index, c.index) << c.name;
    }
}

}  // namespace
}  // namespace packtool

namespace packtool {
namespace {

TEST(Unpack, ClipsBecomeWavFilesAtTheirTimeConstantsRate) {
    std::vector<uint8_t> samples = {1, 2, 3, 250, 128};
    // The seven bytes in front make sure the offset is used. A converter that began at the start
    // of the block would find zeros instead of a header.
    std::vector<uint8_t> voices(7, 0);                    // the clip starts at offset 7
    const auto clip = testpack::voiceFile(samples, 156);  // 1,000,000 / 100 = 10,000 Hz
    voices.insert(voices.end(), clip.begin(), clip.end());
    std::vector<uint8_t> wav;
    ASSERT_EQ(pack::vocToWav(voices, 7, wav), std::nullopt);
    auto le32 = [&](size_t at) {
        // The highest byte is made unsigned before the shift, because a value of 128 or more moved
        // up by 24 bits would not fit in an int.
        return wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | uint32_t(wav[at + 3]) << 24;
    };
    ASSERT_EQ(wav.size(), 44u + 5 + 1);  // odd data padded to a word
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF size leaves out its own first eight bytes but counts the padding: 50 - 8 = 42. The
    // size of the data chunk, tested further down, is 5 and doesn't count it.
    EXPECT_EQ(le32(4), wav.size() - 8);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(wav[22], 1);        // mono
    EXPECT_EQ(le32(24), 10000u);  // rate
    EXPECT_EQ(wav[34], 8);        // 8-bit unsigned
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    EXPECT_EQ(le32(40), 5u);
    // Both formats keep 8-bit samples unsigned, so the bytes must come through unchanged, without
    // any shift of the zero level.
    EXPECT_EQ(std::vector<uint8_t>(wav.begin() + 44, wav.begin() + 49), samples);
}

}  // namespace
}  // namespace packtool
