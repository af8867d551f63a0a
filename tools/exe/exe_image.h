// A DOS executable from a real-mode program (its flat near group and the description its build
// put beside it, dos/exe_info.h) and, for the show, a pack. The load image is the near group
// (code with the speech driver at offset 0, the data segment, zeroed data and the stack), then
// each of the pack's asset blocks on a paragraph of its own; the frame buffer is the first
// paragraph after the image, which the header's minimum allocation covers.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "dos/exe_info.h"
#include "formats/show_layout.h"
#include "pack/show_pack.h"

namespace dosexe {

using ExeInfo = dos::ExeInfoOf<uint32_t>;

struct RealModeProgram {
    std::vector<uint8_t> nearImage;  // code and initialised data, from offset 0
    ExeInfo info{};
};

// Thrown for a program description that does not fit real mode or is not ours.
struct ExeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

RealModeProgram readRealModeProgram(std::span<const uint8_t> nearImage,
                                    std::span<const uint8_t> info);

// The song's 611 bytes after its last track, which nothing reads, travel with it when the block
// has room for them.
constexpr uint32_t kSongTailBytes = 611;
// The header's minimum allocation beyond the show's image: 4,085 paragraphs, which hold the
// 64,000-byte frame buffer.
constexpr uint16_t kShowExtraParagraphs = 4085;

struct ExeLayout {
    uint32_t nearBytes = 0;                             // the near group, padded to a paragraph
    uint16_t blockParagraph[assets::kBlockCount] = {};  // relative to the load segment
    uint32_t blockBytes[assets::kBlockCount] = {};      // as stored, before the paragraph fill
    uint16_t frameBufferParagraph = 0;
    uint32_t imageBytes = 0;  // the load image, without the header
    // The program's memory block as DOS reckons it before it starts the program: the PSP, the
    // load image as whole 512-byte pages of the file less the header (a last page that is only
    // partly used still counts whole), and the minimum allocation. A block one paragraph
    // smaller is refused.
    uint32_t memoryBytes = 0;
    bool songTailCarried = false;
};

// A program that carries no pack: the near group alone, `extraParagraphs` beyond it.
std::vector<uint8_t> writeExe(const RealModeProgram& program, uint16_t extraParagraphs);
// The show: the pack's blocks and stored items laid into the image. The pack must have passed
// pack::checkPack.
std::vector<uint8_t> writeShowExe(const RealModeProgram& program, const pack::ShowPack& pack,
                                  ExeLayout* layout = nullptr);

}  // namespace dosexe
