#include "exe_image.h"

#include <cstring>
#include <string>

#include "mz_header.h"

namespace dosexe {
namespace {

constexpr uint32_t kNearGroupBytes = 0x10000;
// The stored items are laid into the image as the host holds them: every field is 8 or 16 bits
// wide, so the layout is the real-mode program's too (whose size the description states).
static_assert(alignof(assets::StoredData) <= 2);
constexpr uint32_t kPspBytes = 256;

uint32_t paragraphs(uint32_t bytes) {
    return (bytes + 15) / 16;
}

// The load image as DOS sizes it from the header: the file's pages, the last one whole, less the
// header (two paragraphs, so this stays a whole number of paragraphs).
uint32_t loadModuleBytes(uint32_t imageBytes) {
    constexpr uint32_t kPage = 512;
    return (kHeaderBytes + imageBytes + kPage - 1) / kPage * kPage - kHeaderBytes;
}

uint32_t word(std::span<const uint8_t> b, int i) {
    const size_t at = size_t(i) * 4;
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

void put16(std::vector<uint8_t>& image, uint32_t at, uint16_t value) {
    image[at] = uint8_t(value);
    image[at + 1] = uint8_t(value >> 8);
}

// The near group as it is loaded: initialised bytes, then zeros for the zeroed data and the
// stack, padded to a paragraph.
std::vector<uint8_t> nearGroup(const RealModeProgram& p) {
    std::vector<uint8_t> image(paragraphs(p.info.stackTop) * 16, 0);
    std::memcpy(image.data(), p.nearImage.data(), p.nearImage.size());
    return image;
}

std::vector<uint8_t> withHeader(const std::vector<uint8_t>& image, const RealModeProgram& p,
                                uint16_t extraParagraphs) {
    MzFields f;
    f.imageBytes = uint32_t(image.size());
    f.minExtraParagraphs = extraParagraphs;
    f.maxExtraParagraphs = 0xFFFF;
    f.stackSegment = 0;
    f.stackPointer = uint16_t(p.info.stackTop);  // 0x10000 wraps to 0, the same top
    f.codeSegment = 0;
    f.instructionPointer = uint16_t(p.info.entry);
    const auto header = mzHeader(f);
    std::vector<uint8_t> exe(header.size() + image.size());
    std::memcpy(exe.data(), header.data(), header.size());
    if (!image.empty()) std::memcpy(exe.data() + header.size(), image.data(), image.size());
    return exe;
}

}  // namespace

RealModeProgram readRealModeProgram(std::span<const uint8_t> nearImage,
                                    std::span<const uint8_t> info) {
    if (info.size() != size_t(dos::kExeInfoWords) * 4 || word(info, 0) != dos::kExeInfoMagic) {
        throw ExeError("the real-mode program's description is missing or not ours");
    }
    RealModeProgram p;
    p.nearImage.assign(nearImage.begin(), nearImage.end());
    ExeInfo& i = p.info;
    i.magic = word(info, 0);
    i.storedBytes = word(info, 1);
    i.blockCount = word(info, 2);
    i.entry = word(info, 3);
    i.imageEnd = word(info, 4);
    i.stackTop = word(info, 5);
    i.storedData = word(info, 6);
    i.blockMap = word(info, 7);
    i.dataSegment = word(info, 8);
    if (i.stackTop > kNearGroupBytes || i.imageEnd > i.stackTop || nearImage.size() != i.imageEnd ||
        i.entry >= i.imageEnd) {
        throw ExeError("the real-mode program's near group does not fit one 64 KiB segment");
    }
    if (i.storedData + i.storedBytes > i.imageEnd ||
        i.blockMap + (i.blockCount + 1) * 2 > i.imageEnd || i.dataSegment % 16 != 0) {
        throw ExeError("the real-mode program's data lies outside its image");
    }
    return p;
}

std::vector<uint8_t> writeExe(const RealModeProgram& program, uint16_t extraParagraphs) {
    return withHeader(nearGroup(program), program, extraParagraphs);
}

std::vector<uint8_t> writeShowExe(const RealModeProgram& program, const pack::ShowPack& pack,
                                  ExeLayout* layoutOut) {
    const ExeInfo& info = program.info;
    if (info.storedBytes != sizeof(assets::StoredData) ||
        info.blockCount != uint32_t(assets::kBlockCount)) {
        throw ExeError("the real-mode program was built for another layout of the show's data (" +
                       std::to_string(info.storedBytes) + " stored bytes, " +
                       std::to_string(info.blockCount) + " blocks)");
    }
    ExeLayout layout;
    std::vector<uint8_t> image = nearGroup(program);
    layout.nearBytes = uint32_t(image.size());
    std::memcpy(image.data() + info.storedData, &pack.stored, sizeof(assets::StoredData));

    for (int b = 0; b < assets::kBlockCount; ++b) {
        std::vector<uint8_t> block = pack.blocks[b];
        if (b == assets::blockSong && block.size() + kSongTailBytes <= assets::kMaxBlockBytes) {
            block.resize(block.size() + kSongTailBytes, 0);
            layout.songTailCarried = true;
        }
        if (block.size() > assets::kMaxBlockBytes) {
            throw ExeError("asset block " + std::to_string(b) + " is larger than 64 KiB");
        }
        image.resize(paragraphs(uint32_t(image.size())) * 16, 0);
        layout.blockParagraph[b] = uint16_t(image.size() / 16);
        layout.blockBytes[b] = uint32_t(block.size());
        image.insert(image.end(), block.begin(), block.end());
    }
    layout.imageBytes = uint32_t(image.size());
    layout.frameBufferParagraph = uint16_t(paragraphs(layout.imageBytes));
    layout.memoryBytes = kPspBytes + loadModuleBytes(layout.imageBytes) + kShowExtraParagraphs * 16;
    if (layout.memoryBytes > 640u * 1024) {
        throw ExeError("the show needs " + std::to_string(layout.memoryBytes) +
                       " bytes of conventional memory, more than 640 KiB");
    }

    for (int b = 0; b < assets::kBlockCount; ++b) {
        put16(image, info.blockMap + uint32_t(b) * 2, layout.blockParagraph[b]);
    }
    put16(image, info.blockMap + uint32_t(assets::kBlockCount) * 2, layout.frameBufferParagraph);

    if (layoutOut) *layoutOut = layout;
    return withHeader(image, program, kShowExtraParagraphs);
}

}  // namespace dosexe
