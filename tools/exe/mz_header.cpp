#include "mz_header.h"

namespace dosexe {
namespace {

void put16(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

}  // namespace

std::array<uint8_t, kHeaderBytes> mzHeader(const MzFields& f) {
    std::array<uint8_t, kHeaderBytes> h{};
    const uint32_t fileBytes = kHeaderBytes + f.imageBytes;
    h[0] = 'M';
    h[1] = 'Z';
    put16(&h[2], fileBytes % 512);          // bytes in the last page (0: it is full)
    put16(&h[4], (fileBytes + 511) / 512);  // pages, the last one counted even when partial
    put16(&h[6], 0);                        // relocations
    put16(&h[8], kHeaderBytes / 16);        // header paragraphs
    put16(&h[10], f.minExtraParagraphs);
    put16(&h[12], f.maxExtraParagraphs);
    put16(&h[14], f.stackSegment);
    put16(&h[16], f.stackPointer);
    put16(&h[18], 0);  // checksum, unused by DOS
    put16(&h[20], f.instructionPointer);
    put16(&h[22], f.codeSegment);
    put16(&h[24], 0x1C);  // where a relocation table would begin
    put16(&h[26], 0);     // overlay number: the main program
    return h;
}

bool readMzHeader(const uint8_t* b, uint32_t size, MzFields& f) {
    if (size < kHeaderBytes || b[0] != 'M' || b[1] != 'Z' || get16(b + 6) != 0) return false;
    const uint32_t headerBytes = uint32_t(get16(b + 8)) * 16;
    const uint32_t lastPage = get16(b + 2);
    const uint32_t pages = get16(b + 4);
    if (pages == 0 || headerBytes < 28) return false;
    const uint32_t fileBytes = (pages - 1) * 512 + (lastPage ? lastPage : 512);
    if (fileBytes < headerBytes) return false;
    f.imageBytes = fileBytes - headerBytes;
    f.minExtraParagraphs = get16(b + 10);
    f.maxExtraParagraphs = get16(b + 12);
    f.stackSegment = get16(b + 14);
    f.stackPointer = get16(b + 16);
    f.instructionPointer = get16(b + 20);
    f.codeSegment = get16(b + 22);
    return true;
}

}  // namespace dosexe
