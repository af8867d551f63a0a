// Clips spoken from text: a manifest's say line is synthesised by espeak-ng, stored at the clip's
// rate with the line in the voice file, played by the show, and unpacked into a folder that
// rebuilds the same pack with the line kept as a comment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "folder_build.h"
#include "frontends/show_run.h"
#include "import_error.h"
#include "importers/sound_import.h"
#include "pack/pack_file.h"
#include "pack/voc.h"
#include "pack_commands.h"
#include "support/built_programs.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"
#include "vpc/dos/time_of_day.h"

namespace {

namespace fs = std::filesystem;
using packtool::ImportError;

using testing_support::kFixture;
const char* const kSay =
    "voiceClip1 = { say = \"Call now!\", voice = \"en-us\", pitch = 40, speed = 150, "
    "rate_hz = 12048 }";

using testing_support::slurp;

class Speech : public ScratchDir {
  protected:
    // The fixture show with its first clip's line replaced.
    fs::path showWith(const std::string& clipLine) {
        const fs::path show = dir_ / "show";
        fs::remove_all(show);
        fs::copy(kFixture, show, fs::copy_options::recursive);
        std::string manifest = slurp(show / "manifest.toml");
        const auto at = manifest.find("voiceClip1 = ");
        manifest.replace(at, manifest.find('\n', at) - at, clipLine);
        std::ofstream(show / "manifest.toml") << manifest;
        return show;
    }
};

TEST_F(Speech, ASayLineBuildsAClipOfSpeechLengthAndLevelThatTheShowPlays) {
    std::vector<std::string> warnings;
    const pack::ShowPack show = packtool::buildFolder(showWith(kSay), warnings);
    const auto& voices = show.blocks[assets::blockVoices];
    pack::VoiceFileInfo info;
    ASSERT_FALSE(pack::checkVoiceFile(voices, show.stored.layout.clips[0], &info));
    EXPECT_EQ(info.rate_hz, 12048u);
    EXPECT_EQ(packtool::voiceFileText(std::span(voices).subspan(show.stored.layout.clips[0])),
              "say = \"Call now!\", voice = \"en-us\", pitch = 40, speed = 150");

    // Two words at 150 a minute: more than half a second, less than two.
    const double seconds = double(info.sampleCount) / info.rate_hz;
    EXPECT_GT(seconds, 0.5);
    EXPECT_LT(seconds, 2.0);
    // Speech, not silence and not noise at full scale: its level in dB below full scale.
    std::vector<uint8_t> wav;
    ASSERT_FALSE(pack::vocToWav(voices, show.stored.layout.clips[0], wav));
    double sum = 0;
    int peak = 0;
    for (size_t i = 44; i < wav.size(); ++i) {
        const int v = int(wav[i]) - 128;
        sum += double(v) * v;
        peak = std::max(peak, std::abs(v));
    }
    const double rms_db = 20 * std::log10(std::sqrt(sum / double(wav.size() - 44)) / 128);
    EXPECT_GT(rms_db, -30);
    EXPECT_LT(rms_db, -8);
    EXPECT_LT(peak, 128) << "clipped";

    // The closing scene starts it on the card: an output of exactly its samples.
    vpc::TraceLog trace;
    frontends::RunOptions options;
    options.startTicks = vpc::ticksForTimeOfDay(4320030);  // 12:00:00.30
    options.timeLimit = vpc::fromSeconds(120);
    options.trace = &trace;
    const frontends::ShowRunResult run = frontends::runShowOnce(show, options);
    ASSERT_EQ(run.result.end, vpc::RunResult::End::exited) << run.result.message;
    bool played = false;
    for (const auto& e : trace.events()) {
        played = played || (e.ev == "sb_output" && e.num("dma") == 1 &&
                            uint32_t(e.num("length")) == info.sampleCount);
    }
    EXPECT_TRUE(played) << "no output of the spoken clip's " << info.sampleCount << " samples";
}

TEST_F(Speech, UnpackKeepsTheSayLineAsACommentAndTheFolderRebuildsTheSamePack) {
    std::ostringstream log, err;
    ASSERT_EQ(packtool::commandBuild(showWith(kSay), dir_ / "a.pack", log, err), 0) << err.str();
    ASSERT_EQ(packtool::commandUnpack(dir_ / "a.pack", dir_ / "out", log, err), 0) << err.str();
    const std::string manifest = slurp(dir_ / "out/manifest.toml");
    EXPECT_NE(
        manifest.find("# spoken from text (clip1.wav to listen); to speak it again: "
                      "voiceClip1 = { say = \"Call now!\", voice = \"en-us\", pitch = 40, "
                      "speed = 150, rate_hz = 12048 }\nvoiceClip1 = { file = \"clip1.voc\" }"),
        std::string::npos)
        << manifest;
    EXPECT_GT(fs::file_size(dir_ / "out/clip1.wav"), 44u + 6000u);
    ASSERT_EQ(packtool::commandBuild(dir_ / "out", dir_ / "b.pack", log, err), 0) << err.str();
    EXPECT_TRUE(slurp(dir_ / "a.pack") == slurp(dir_ / "b.pack")) << "the rebuilt pack differs";
}

TEST_F(Speech, AVoiceFilesTextCannotWriteLinesIntoTheUnpackedManifest) {
    std::vector<std::string> warnings;
    pack::ShowPack show = packtool::buildFolder(showWith(kSay), warnings);
    // A line break in the text block, as a pack from elsewhere may hold.
    auto& voices = show.blocks[assets::blockVoices];
    const std::string note = ", pitch = 40";
    const auto at = std::search(voices.begin(), voices.end(), note.begin(), note.end());
    ASSERT_NE(at, voices.end());
    at[1] = '\n';
    packtool::writeFileAtomically(dir_ / "a.pack", pack::writePack(show));
    std::ostringstream log, err;
    ASSERT_EQ(packtool::commandUnpack(dir_ / "a.pack", dir_ / "out", log, err), 0) << err.str();
    const std::string manifest = slurp(dir_ / "out/manifest.toml");
    EXPECT_EQ(manifest.find("\npitch = 40"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("\"en-us\",?pitch = 40"), std::string::npos) << manifest;
    EXPECT_EQ(packtool::commandBuild(dir_ / "out", dir_ / "b.pack", log, err), 0) << err.str();
}

TEST_F(Speech, WrongSayLinesAreRefusedNamingTheKey) {
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"voiceClip1 = { say = \"hi\", file = \"call.wav\", rate_hz = 8000 }",
         "clips.voiceClip1: give either file or say, not both"},
        {"voiceClip1 = { say = \"\", rate_hz = 8000 }", "clips.voiceClip1.say: is empty"},
        {"voiceClip1 = { say = \"hi\", pitch = 101, rate_hz = 8000 }",
         "clips.voiceClip1.pitch: 101 is outside 0 to 100"},
        {"voiceClip1 = { say = \"hi\", speed = 20, rate_hz = 8000 }",
         "clips.voiceClip1.speed: 20 is outside 80 to 450"},
        {"voiceClip1 = { say = \"hi\" }", "clips.voiceClip1.rate_hz: missing"},
        {"voiceClip1 = { say = \"hi\", rate_hz = 3905 }",
         "clips.voiceClip1.rate_hz: 3905 Hz is outside the 3,906 to 22,727 Hz the card plays"},
        {"voiceClip1 = { say = \"hi\", rate_hz = 22728 }",
         "clips.voiceClip1.rate_hz: 22728 Hz is outside the 3,906 to 22,727 Hz the card plays"},
        {"voiceClip1 = { file = \"call.wav\", voice = \"en\", rate_hz = 8000 }",
         "clips.voiceClip1.voice: belongs to a clip spoken with say"},
        {"voiceClip1 = { say = \"hi\", voice = \"no-such-voice\", rate_hz = 8000 }",
         "clips.voiceClip1: espeak-ng has no voice \"no-such-voice\""},
        {"voiceClip1 = { say = \"This sentence goes on and on for far longer than a clip of the "
         "show may last at this rate, so the build has to refuse it.\", rate_hz = 22000 }",
         "clips.voiceClip1: is "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> warnings;
        try {
            packtool::buildFolder(showWith(c.line), warnings);
            ADD_FAILURE() << "built";
        } catch (const ImportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
