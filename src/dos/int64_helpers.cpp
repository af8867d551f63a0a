// The 64-bit division helpers the compiler calls for 64-bit / and %; libgcc's are 32-bit code
// and cannot be linked into a real-mode program. A 64-bit multiply needs no helper on i386.
#include <cstdint>

namespace {

// Shift-and-subtract long division, one quotient bit per turn.
uint64_t divideUnsigned(uint64_t numerator, uint64_t denominator, uint64_t* remainder) {
    if (denominator == 0) {
        // As the processor would: division by zero raises interrupt 0.
        asm volatile("int $0");
        return 0;
    }
    uint64_t quotient = 0;
    uint64_t rest = 0;
    for (int bit = 63; bit >= 0; --bit) {
        rest = rest << 1 | (numerator >> bit & 1);
        if (rest >= denominator) {
            rest -= denominator;
            quotient |= uint64_t(1) << bit;
        }
    }
    if (remainder) *remainder = rest;
    return quotient;
}

uint64_t magnitude(int64_t v) {
    return v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
}

}  // namespace

extern "C" {

uint64_t __udivdi3(uint64_t a, uint64_t b) {
    return divideUnsigned(a, b, nullptr);
}

uint64_t __umoddi3(uint64_t a, uint64_t b) {
    uint64_t r = 0;
    divideUnsigned(a, b, &r);
    return r;
}

// Truncating toward zero; the remainder takes the sign of the dividend.
int64_t __divdi3(int64_t a, int64_t b) {
    const uint64_t q = divideUnsigned(magnitude(a), magnitude(b), nullptr);
    return (a < 0) != (b < 0) ? int64_t(uint64_t(0) - q) : int64_t(q);
}

uint64_t __udivmoddi4(uint64_t a, uint64_t b, uint64_t* remainder) {
    return divideUnsigned(a, b, remainder);
}

int64_t __divmoddi4(int64_t a, int64_t b, int64_t* remainder) {
    uint64_t r = 0;
    const uint64_t q = divideUnsigned(magnitude(a), magnitude(b), &r);
    if (remainder) *remainder = a < 0 ? int64_t(uint64_t(0) - r) : int64_t(r);
    return (a < 0) != (b < 0) ? int64_t(uint64_t(0) - q) : int64_t(q);
}

int64_t __moddi3(int64_t a, int64_t b) {
    uint64_t r = 0;
    divideUnsigned(magnitude(a), magnitude(b), &r);
    return a < 0 ? int64_t(uint64_t(0) - r) : int64_t(r);
}

}  // extern "C"
