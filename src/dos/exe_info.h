// What a real-mode program tells the tool that writes its DOS executable: where things lie in
// its near group (code, data and stack in one segment from offset 0). The program's build puts
// one of these in a section of its own, outside the load image; the tool reads it as nine
// little-endian 32-bit words.
#pragma once

#include <cstdint>

namespace dos {

constexpr uint32_t kExeInfoMagic = 0x31585444;  // "DTX1"
constexpr int kExeInfoWords = 9;

// `Near` is a near pointer in the program (32 bits under -m16) and a 32-bit offset in the tool.
template <typename Near>
struct ExeInfoOf {
    uint32_t magic;
    uint32_t storedBytes;  // size of assets::StoredData as the program lays it out; 0: none
    uint32_t blockCount;   // entries of the block map; 0: none
    Near entry;            // initial IP
    Near imageEnd;         // end of the initialised near group (code and data)
    Near stackTop;         // initial SP: the top of the program's stack, the near group's end
    Near storedData;       // where the show's stored items go, or 0
    Near blockMap;         // uint16_t[blockCount + 1]: each block's paragraph and then the
                           // frame buffer's, relative to the near group; or 0
    Near dataSegment;      // the data segment's first paragraph
};

}  // namespace dos
