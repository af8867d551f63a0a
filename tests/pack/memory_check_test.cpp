// The memory a pack needs with the program, counted by the pack check, against what the virtual
// PC's loader does with the same pack: they refuse the same packs, with the same figure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/default_pack.h"
#include "pack/memory_check.h"
#include "pack/pack_check.h"
#include "pack/pack_file.h"
#include "pack/program_blocks.h"
#include "show/program_image.h"
#include "support/pack_fixture.h"
#include "vpc/memory.h"
#include "vpc/program_loader.h"

namespace {

using namespace assets;

// What the loader says of the pack: "" when it loads.
std::string loaderRefusal(const pack::ShowPack& p, uint32_t& imageEnd) {
    static vpc::Memory memory;
    vpc::LoadedProgram loaded;
    const std::string refusal =
        vpc::loadProgram(memory, pack::withPackBlocks(show::programImage(), p), loaded);
    imageEnd = loaded.imageEnd;
    return refusal;
}

TEST(MemoryCheck, TheDefaultPackFitsWithTheProgramsOwnFigures) {
    const pack::MemoryNeed need = pack::memoryNeed(assets::defaultPack());
    EXPECT_LE(need.totalBytes(), vpc::kConventionalTop);
    // The program's part is the PSP's place, code, data, stack and the frame buffer: about
    // 151 KiB beyond the blocks.
    EXPECT_GT(need.programBytes, 150u * 1024);
    EXPECT_LT(need.programBytes, 152u * 1024);
    EXPECT_FALSE(pack::checkMemory(assets::defaultPack()));
}

TEST(MemoryCheck, RefusesExactlyWhatTheLoaderRefusesAndSaysHowMuchToCut) {
    const uint64_t program = pack::memoryNeed(assets::defaultPack()).programBytes;
    const int64_t room = int64_t(vpc::kConventionalTop - program);
    int refused = 0, loaded = 0;
    // Block totals about the edge, byte by byte, and far on either side of it.
    std::vector<int64_t> overBy = {-4096, 12345};
    for (int64_t d = -40; d <= 40; ++d) overBy.push_back(d);
    for (const int64_t over : overBy) {
        SCOPED_TRACE(over);
        const pack::ShowPack p = testpack::grownDefaultPack(uint64_t(room + over));
        const auto problem = pack::checkMemory(p);
        uint32_t imageEnd = 0;
        const std::string loader = loaderRefusal(p, imageEnd);
        ASSERT_EQ(bool(problem), !loader.empty()) << loader;
        const uint64_t need = pack::memoryNeed(p).totalBytes();
        EXPECT_EQ(need > vpc::kConventionalTop, bool(problem)) << need;
        if (!problem) {
            ++loaded;
            // The frame buffer, on the paragraph after the image, and what it needs, end at the
            // figure the check counts.
            EXPECT_EQ((imageEnd + 15) / 16 * 16 + show::programImage().extraBytes, need);
            continue;
        }
        ++refused;
        // The same figure as the loader's, and the bytes over it, in the check's message.
        EXPECT_NE(loader.find("needs " + std::to_string(need) + " bytes"), std::string::npos)
            << loader;
        const std::string cut = pack::withThousands(need - vpc::kConventionalTop);
        const std::string message = problem->message();
        EXPECT_NE(message.find(", " + cut + " more than the 655,360"), std::string::npos)
            << message;
        EXPECT_NE(message.find("cut the blocks by " + cut + " bytes"), std::string::npos);
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        int largest = 0;
        for (int b = 0; b < kBlockCount; ++b) {
            if (p.blocks[b].size() > p.blocks[largest].size()) largest = b;
        }
        EXPECT_NE(message.find("largest first: " + std::string(pack::blockName(largest)) + " " +
                               pack::withThousands(p.blocks[largest].size()) + ", "),
                  std::string::npos)
            << message;
        // The whole-pack check says it too, before the song or the pictures are walked.
        const auto whole = pack::checkPack(p);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->message(), message);
    }
    EXPECT_GT(refused, 10);
    EXPECT_GT(loaded, 10);
}

}  // namespace
