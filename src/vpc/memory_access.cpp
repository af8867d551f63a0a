// The program's reads and writes of memory through pc.h: single bytes and words, and the string
// moves and fills (REP MOVS / STOS), each charged at the CPU's or the video card's speed.
#include <cstring>

#include "vpc/machine.h"

namespace vpc {

void Machine::pokeb(pc::FarPtr p, uint8_t value) {
    const uint32_t a = linear(p);
    advance(memoryCost(a, false));
    memory_[a] = value;
    touched(a);
}

void Machine::pokew(pc::FarPtr p, uint16_t value) {
    const uint32_t a = linear(p);
    advance(memoryCost(a, true));
    memory_[a] = uint8_t(value);
    memory_[linear(p + 1)] = uint8_t(value >> 8);
    touched(a);
}

// REP MOVSB / MOVSW: `count` elements of `size` bytes, ascending, each side's offset wrapping
// inside its own segment, in pieces that end where the next event falls.
void Machine::blockMove(pc::FarPtr dst, pc::FarPtr src, uint32_t count, uint32_t size) {
    const bool video = isVideo(linear(dst)) || isVideo(linear(src));
    const Time per = blockCost(video, size);
    uint32_t done = 0;
    while (done < count) {
        const uint32_t n = chunkBefore(count - done, per);
        const uint32_t from = done * size, bytes = n * size;
        const pc::FarPtr d = dst + uint16_t(from), s = src + uint16_t(from);
        // An ascending move over an overlap ahead of the source repeats bytes; only then, and
        // where an offset wraps, does it go byte by byte.
        if (contiguous(d, bytes) && contiguous(s, bytes) &&
            (linear(d) <= linear(s) || linear(d) >= linear(s) + bytes)) {
            std::memmove(memory_.data() + linear(d), memory_.data() + linear(s), bytes);
        } else {
            for (uint32_t i = from; i < from + bytes; ++i) {
                memory_[linear(dst + uint16_t(i))] = memory_[linear(src + uint16_t(i))];
            }
        }
        if (video) vga_.markChanged();
        done += n;
        advance(Time(n) * per);
    }
}

// REP STOSB / STOSW: `count` elements of `size` bytes (the value's low byte first).
void Machine::blockFill(pc::FarPtr dst, uint16_t value, uint32_t count, uint32_t size) {
    const bool video = isVideo(linear(dst));
    const Time per = blockCost(video, size);
    const uint8_t bytesOf[2] = {uint8_t(value), uint8_t(size == 2 ? value >> 8 : value)};
    uint32_t done = 0;
    while (done < count) {
        const uint32_t n = chunkBefore(count - done, per);
        const uint32_t from = done * size, bytes = n * size;
        const pc::FarPtr d = dst + uint16_t(from);
        if (contiguous(d, bytes)) {
            uint8_t* out = memory_.data() + linear(d);
            if (bytesOf[0] == bytesOf[1]) {
                std::memset(out, bytesOf[0], bytes);
            } else {
                for (uint32_t i = 0; i < bytes; ++i) out[i] = bytesOf[i & 1];
            }
        } else {
            for (uint32_t i = from; i < from + bytes; ++i) {
                memory_[linear(dst + uint16_t(i))] = bytesOf[i & 1];
            }
        }
        if (video) vga_.markChanged();
        done += n;
        advance(Time(n) * per);
    }
}

void Machine::copyBytes(pc::FarPtr dst, pc::FarPtr src, uint16_t count) {
    blockMove(dst, src, count, 1);
}
void Machine::copyWords(pc::FarPtr dst, pc::FarPtr src, uint16_t words) {
    blockMove(dst, src, words, 2);
}
void Machine::fillBytes(pc::FarPtr dst, uint8_t value, uint16_t count) {
    blockFill(dst, value, count, 1);
}
void Machine::fillWords(pc::FarPtr dst, uint16_t value, uint16_t words) {
    blockFill(dst, value, words, 2);
}

}  // namespace vpc
