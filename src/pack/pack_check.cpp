#include "pack/pack_check.h"

#include "pack/voc.h"

#include <cstdio>
#include <cstring>

#include "formats/utf8.h"
#include "pack/bank_check.h"
#include "pack/memory_check.h"
#include "pack/pack_file.h"
#include "pack/picture_slots.h"
#include "pack/rle_image.h"
#include "pack/song_check.h"

namespace pack {
namespace {

using namespace assets;

std::string text(const char* fmt, long a = 0, long b = 0, long c = 0, long d = 0) {
    char out[200];
    std::snprintf(out, sizeof out, fmt, a, b, c, d);
    return out;
}

}  // namespace

// A clip the show hands to its voice driver: header, then blocks to the terminator.
std::optional<PackProblem> checkClip(std::span<const uint8_t> block, uint32_t offset,
                                     const std::string& item, uint32_t* end) {
    VoiceFileInfo info{};
    if (auto p = checkVoiceFile(block, offset, &info)) {
        p->item = item;
        return p;
    }
    if (end) *end = offset + info.fileBytes;
    return std::nullopt;
}

namespace {

std::optional<PackProblem> checkPicture(const ShowPack& pack, const PictureSlot& slot) {
    const auto& block = pack.blocks[slot.block];
    RleInfo info;
    if (auto p = measureRleImage(block, slot.offset,
                                 std::string(blockName(slot.block)) + " " + slot.name, info)) {
        return p;
    }
    const bool width_ok = slot.width == 0 || info.width == slot.width;
    const bool height_ok = slot.height == 0 || info.height == slot.height;
    if (!width_ok || !height_ok) {
        std::string need = slot.width ? text("%ld x %ld", slot.width, slot.height)
                                      : text("%ld rows high", slot.height);
        return PackProblem{
            std::string(blockName(slot.block)) + " " + slot.name, slot.offset,
            text("the picture is %ld x %ld; its slot needs ", info.width, info.height) + need};
    }
    return std::nullopt;
}

}  // namespace

namespace {

// The title and the credits are text: a window's caption, lines of the manifest an unpack
// writes, fields of its ANSI screen's SAUCE record.
std::optional<PackProblem> checkCredits(const ShowPack& pack) {
    for (auto [name, field] :
         {std::pair{"the title", &pack.title}, std::pair{"the author", &pack.author},
          std::pair{"the group", &pack.group}}) {
        const size_t badByte = formats::firstInvalidUtf8(field->data(), field->size());
        if (badByte != field->size()) {
            return PackProblem{
                name, uint32_t(badByte),
                text("byte 0x%02lx is not part of valid UTF-8 text", uint8_t((*field)[badByte]))};
        }
    }
    return std::nullopt;
}

// Each block within its 64 KiB, and all of them with the program within the memory there is.
std::optional<PackProblem> checkBlockSizes(const ShowPack& pack) {
    for (int b = 0; b < kBlockCount; ++b) {
        if (pack.blocks[b].size() > kMaxBlockBytes) {
            return PackProblem{blockName(b), 0,
                               text("the block holds %ld bytes, more than the 65,536 a block "
                                    "may hold",
                                    static_cast<long>(pack.blocks[b].size()))};
        }
    }
    return checkMemory(pack);
}

std::optional<PackProblem> checkPalette(const StoredData& s) {
    for (int i = 0; i < kPaletteBytes; ++i) {
        if (s.masterPalette[i] > 63) {
            return PackProblem{text("masterPalette entry %ld", i / 3), static_cast<uint32_t>(i),
                               text("component %ld is %ld; the DAC takes 6 bits (0-63)", i % 3,
                                    s.masterPalette[i])};
        }
    }
    return std::nullopt;
}

std::optional<PackProblem> checkAnimBlocks(const ShowLayout& layout) {
    for (int i = 0; i < kAnimFrames; ++i) {
        const AnimFrame& f = layout.anim[i];
        if (f.block != blockFramesA && f.block != blockFramesB && f.block != blockFramesC) {
            return PackProblem{text("anim frame %ld", i), 0,
                               text("block id %ld; a frame lies in blockFramesA, B or C "
                                    "(8, 9 or 10)",
                                    f.block)};
        }
        if (f.reserved != 0) {
            return PackProblem{text("anim frame %ld", i), 0, "the reserved byte must be 0"};
        }
    }
    return std::nullopt;
}

// Positions far off the screen show nothing, and sums of a position and a picture size in the
// show's 16-bit arithmetic stay clear of wrapping.
std::optional<PackProblem> checkPositions(const ShowLayout& layout) {
    constexpr int kMaxOffScreen = 1024;
    auto outside = [](int v) { return v < -kMaxOffScreen || v > kMaxOffScreen; };
    for (int i = 0; i < kSpritePathSteps; ++i) {
        const PathPoint& p = layout.spritePath[i];
        if (outside(p.x) || outside(p.y)) {
            return PackProblem{text("spritePath step %ld", i + 1), 0,
                               text("(%ld, %ld) lies outside -1024 to 1024", p.x, p.y)};
        }
    }
    for (int i = 0; i < kWalkerPoses; ++i) {
        if (outside(layout.walker[i].row)) {
            return PackProblem{text("walker pose %ld", i), 0,
                               text("row %ld lies outside -1024 to 1024", layout.walker[i].row)};
        }
    }
    return std::nullopt;
}

std::optional<PackProblem> checkSound(const ShowPack& pack, std::vector<PackProblem>* warnings) {
    for (int i = 0; i < kVoiceClips; ++i) {
        if (auto p = checkClip(pack.blocks[blockVoices], pack.stored.layout.clips[i],
                               text("blockVoices voiceClip%ld", i + 1))) {
            return p;
        }
    }
    const auto& bank = pack.blocks[blockBank];
    if (bank.size() != kMaxBankBytes) {
        return PackProblem{"blockBank", static_cast<uint32_t>(bank.size()),
                           "the block holds " + withThousands(bank.size()) +
                               " bytes; it must hold exactly " + withThousands(kMaxBankBytes) +
                               " so that a standard.bnk read over it stays inside it"};
    }
    if (auto p = checkBank(bank)) return p;
    return checkSong(pack.blocks[blockSong], bank, warnings);
}

}  // namespace

std::optional<PackProblem> checkPack(const ShowPack& pack, std::vector<PackProblem>* warnings) {
    if (auto p = checkCredits(pack)) return p;
    if (auto p = checkBlockSizes(pack)) return p;
    if (auto p = checkPalette(pack.stored)) return p;
    if (auto p = checkAnimBlocks(pack.stored.layout)) return p;
    if (auto p = checkPositions(pack.stored.layout)) return p;
    for (const PictureSlot& slot : pictureSlots(pack.stored.layout)) {
        if (auto p = checkPicture(pack, slot)) return p;
    }
    return checkSound(pack, warnings);
}

}  // namespace pack
