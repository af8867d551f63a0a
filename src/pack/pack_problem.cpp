#include "pack/pack_problem.h"

#include <cstdio>

namespace pack {

std::string PackProblem::message() const {
    if (!atOffset) return item + ": " + rule;
    char where[32];
    std::snprintf(where, sizeof where, " at offset 0x%04X: ", offset);
    return item + where + rule;
}

std::string withThousands(uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace pack
