// The show's DOS executable as dialtone-pack exe writes it: the MZ header DOS's loader reads, the
// load image in the order the show's layout gives (near group with the speech driver at offset
// 0, then each asset block on its own paragraph), the block map and stored items laid in, the
// song's unread tail, and the frame buffer behind the image.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "embedded_show.h"
#include "mz_header.h"
#include "pack/pack_file.h"
#include "pack_commands.h"
#include "support/pack_fixture.h"
#include "support/scratch_dir.h"

namespace {

using dosexe::ExeLayout;
using dosexe::MzFields;

dosexe::RealModeProgram showProgram() {
    return dosexe::embeddedShowProgram();
}

bool haveProgram() {
    try {
        showProgram();
        return true;
    } catch (const dosexe::ExeError&) {
        return false;
    }
}

uint16_t word(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

TEST(DosExe, TheProgramsNearGroupFitsOneSegmentWithTheDriverAtItsStart) {
    if (!haveProgram()) GTEST_SKIP() << "built without the real-mode program";
    const auto p = showProgram();
    EXPECT_LE(p.info.stackTop, 0x10000u);
    EXPECT_LT(p.info.entry, p.info.imageEnd);
    EXPECT_EQ(p.info.dataSegment % 16, 0u);
    EXPECT_EQ(p.info.storedBytes, sizeof(assets::StoredData));
    EXPECT_EQ(p.info.blockCount, uint32_t(assets::kBlockCount));
    // The far entry of the driver begins by saving DS (push ds) at offset 0.
    ASSERT_FALSE(p.nearImage.empty());
    EXPECT_EQ(p.nearImage[0], 0x1E);
}

TEST(DosExe, HeaderAndLayoutFollowTheShowsMemoryModel) {
    if (!haveProgram()) GTEST_SKIP() << "built without the real-mode program";
    const auto program = showProgram();
    const pack::ShowPack pack = testpack::validPack();
    ExeLayout layout;
    const auto exe = dosexe::writeShowExe(program, pack, &layout);

    MzFields f;
    ASSERT_TRUE(dosexe::readMzHeader(exe.data(), uint32_t(exe.size()), f));
    EXPECT_EQ(f.imageBytes + dosexe::kHeaderBytes, exe.size());
    EXPECT_EQ(word(exe, 6), 0) << "no relocations";
    EXPECT_EQ(f.minExtraParagraphs, 4085);
    EXPECT_EQ(f.maxExtraParagraphs, 0xFFFF);
    EXPECT_EQ(f.codeSegment, 0);
    EXPECT_EQ(f.instructionPointer, program.info.entry);
    EXPECT_EQ(f.stackSegment, 0);
    EXPECT_EQ(f.stackPointer, uint16_t(program.info.stackTop));

    const uint8_t* image = exe.data() + dosexe::kHeaderBytes;
    // The code and the data before the stored items are the program's as built.
    EXPECT_EQ(std::memcmp(image, program.nearImage.data(), program.info.storedData), 0);
    EXPECT_EQ(std::memcmp(image + program.info.storedData, &pack.stored, sizeof pack.stored), 0);
    uint32_t expectedParagraph = (program.info.stackTop + 15) / 16;
    for (int b = 0; b < assets::kBlockCount; ++b) {
        SCOPED_TRACE("block " + std::to_string(b));
        EXPECT_EQ(layout.blockParagraph[b], expectedParagraph);
        EXPECT_EQ(word(exe, dosexe::kHeaderBytes + program.info.blockMap + b * 2),
                  layout.blockParagraph[b]);
        const uint8_t* block = image + layout.blockParagraph[b] * 16u;
        EXPECT_EQ(std::memcmp(block, pack.blocks[b].data(), pack.blocks[b].size()), 0);
        // Between blocks only zeros: the song's unread tail and the fill to the next paragraph.
        for (uint32_t i = uint32_t(pack.blocks[b].size()); i < layout.blockBytes[b]; ++i) {
            ASSERT_EQ(block[i], 0) << "at " << i;
        }
        expectedParagraph = layout.blockParagraph[b] + (layout.blockBytes[b] + 15) / 16;
    }
    EXPECT_TRUE(layout.songTailCarried);
    EXPECT_EQ(layout.blockBytes[assets::blockSong],
              pack.blocks[assets::blockSong].size() + dosexe::kSongTailBytes);
    // The last block ends the image; the frame buffer is the next paragraph.
    EXPECT_EQ(layout.imageBytes, layout.blockParagraph[assets::blockFramesC] * 16u +
                                     pack.blocks[assets::blockFramesC].size());
    EXPECT_EQ(layout.frameBufferParagraph, (layout.imageBytes + 15) / 16);
    EXPECT_EQ(word(exe, dosexe::kHeaderBytes + program.info.blockMap + assets::kBlockCount * 2),
              layout.frameBufferParagraph);
    EXPECT_GE(4085u * 16, 64000u + 15);
}

TEST(DosExe, ASongThatFillsItsBlockTravelsWithoutTheTail) {
    if (!haveProgram()) GTEST_SKIP() << "built without the real-mode program";
    pack::ShowPack pack = testpack::validPack();
    pack.blocks[assets::blockSong].resize(assets::kMaxBlockBytes - 100, 0);
    ExeLayout layout;
    dosexe::writeShowExe(showProgram(), pack, &layout);
    EXPECT_FALSE(layout.songTailCarried);
    EXPECT_EQ(layout.blockBytes[assets::blockSong], assets::kMaxBlockBytes - 100);
}

TEST(DosExe, AProgramBuiltForAnotherLayoutIsRefused) {
    if (!haveProgram()) GTEST_SKIP() << "built without the real-mode program";
    auto program = showProgram();
    program.info.storedBytes += 2;
    EXPECT_THROW(dosexe::writeShowExe(program, testpack::validPack()), dosexe::ExeError);
    const uint8_t shortInfo[8] = {};
    EXPECT_THROW(dosexe::readRealModeProgram(program.nearImage, shortInfo), dosexe::ExeError);
}

TEST(DosExe, MzHeaderCountsPagesAsDosDoes) {
    struct Row {
        uint32_t imageBytes;
        uint16_t lastPage;
        uint16_t pages;
    };
    // The file is the 32-byte header plus the image.
    for (const Row r : {Row{480, 0, 1}, Row{481, 1, 2}, Row{992, 0, 2}, Row{100, 132, 1}}) {
        SCOPED_TRACE("image of " + std::to_string(r.imageBytes));
        MzFields f;
        f.imageBytes = r.imageBytes;
        const auto h = dosexe::mzHeader(f);
        EXPECT_EQ(h[0], 'M');
        EXPECT_EQ(h[1], 'Z');
        EXPECT_EQ(h[2] | h[3] << 8, r.lastPage);
        EXPECT_EQ(h[4] | h[5] << 8, r.pages);
        EXPECT_EQ(h[8] | h[9] << 8, 2);
        MzFields back;
        ASSERT_TRUE(dosexe::readMzHeader(h.data(), uint32_t(h.size()), back));
        EXPECT_EQ(back.imageBytes, r.imageBytes);
    }
}

class DosExeCommand : public ScratchDir {};

TEST_F(DosExeCommand, WritesTheExecutableOrNothing) {
    if (!haveProgram()) GTEST_SKIP() << "built without the real-mode program";
    std::ostringstream log, err;
    // A file that is not a pack: refused with its name, nothing written.
    const auto bad = write("bad.pack", std::string("not a pack"));
    EXPECT_EQ(packtool::commandExe(bad, dir_ / "BAD.EXE", log, err), 2);
    EXPECT_NE(err.str().find("bad.pack"), std::string::npos) << err.str();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "BAD.EXE"));
    // A good pack: the whole executable, with its size and memory need reported.
    const auto good = write("good.pack", pack::writePack(testpack::validPack()));
    EXPECT_EQ(packtool::commandExe(good, dir_ / "GOOD.EXE", log, err), 0) << err.str();
    EXPECT_NE(log.str().find("KiB of conventional memory"), std::string::npos) << log.str();
    MzFields f;
    std::ifstream in(dir_ / "GOOD.EXE", std::ios::binary);
    const std::vector<uint8_t> exe{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
    ASSERT_TRUE(dosexe::readMzHeader(exe.data(), uint32_t(exe.size()), f));
    EXPECT_EQ(f.imageBytes + dosexe::kHeaderBytes, exe.size());
}

}  // namespace
