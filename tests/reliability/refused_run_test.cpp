// A run the show refuses writes nothing: a pack whose blocks are each within their limits but
// together more than the program's memory holds is refused when the machine loads it, and every
// output asked for (--trace, --wav, --frames, --render, several at once) is then absent, with no
// temporary file beside it, the status 2 and one line that says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pack/pack_file.h"
#include "support/built_programs.h"
#include "support/command_output.h"
#include "support/pack_fixture.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::kDialtone;

struct Row {
    const char* name;
    std::vector<std::string> outputs;  // options, each followed by its target's name
};

class RefusedRun : public ScratchDir {};

TEST_F(RefusedRun, APackTheMachineCannotHoldLeavesNoOutput) {
    // Every picture block filled to its limit: each block is within its 64 KiB, all of them
    // are more than conventional memory holds beside the program.
    pack::ShowPack big = testpack::validPack();
    for (int b = assets::blockBackdrop; b <= assets::blockFramesC; ++b) {
        big.blocks[b].resize(assets::kMaxBlockBytes, 0);
    }
    const std::vector<uint8_t> bytes = pack::writePack(big);
    const fs::path packFile = dir_ / "big.pack";
    std::ofstream(packFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    const std::vector<Row> rows = {
        {"trace", {"--trace", "run.jsonl"}},
        {"wav", {"--wav", "sound.wav"}},
        {"frames", {"--frames", "frames"}},
        {"render", {"--render", "show.mp4"}},
        {"trace and wav", {"--trace", "run.jsonl", "--wav", "sound.wav"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path out = dir_ / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        std::string command = "cd " + out.string() + " && " + kDialtone +
                              " --clock 12:00:00.00 --pack " + packFile.string();
        if (r.outputs[0] != "--render") command += " --headless";
        for (const std::string& o : r.outputs) command += " " + o;
        const auto run = testing_support::runCommand(command + " 2>&1 >/dev/null");
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_NE(run.output.find("memory"), std::string::npos) << run.output;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename());
        EXPECT_TRUE(left.empty()) << "left behind: " << ::testing::PrintToString(left);
    }
}

}  // namespace
