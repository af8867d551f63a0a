// What a pack check reports when an item breaks a rule.
#pragma once

#include <cstdint>
#include <string>

namespace pack {

struct PackProblem {
    std::string item;      // e.g. "blockTalker picture 3", "blockSong voice 7"
    uint32_t offset = 0;   // byte offset inside the item's block (or file)
    std::string rule;      // the rule that was broken, in words
    bool atOffset = true;  // false: a rule of the whole item, which no offset places

    std::string message() const;  // "<item> at offset 0x...: <rule>", or "<item>: <rule>"
};

// `value` with a comma between each group of three digits: 65,536.
std::string withThousands(uint64_t value);

}  // namespace pack
