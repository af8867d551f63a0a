// The bank's judgement is formats::checkBankLayout, the same one the show applies to a
// standard.bnk; this adds the numbers that tell a sysop what to mend.
#include "pack/bank_check.h"

#include <string>

#include "formats/bank_layout.h"

namespace pack {

std::optional<PackProblem> checkBank(std::span<const uint8_t> bank) {
    using formats::BankFault;
    const auto size = static_cast<uint32_t>(bank.size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : bank.size());
    const formats::BankVerdict v = formats::checkBankLayout(bank, size);
    if (v.fault == BankFault::none) return std::nullopt;
    std::string rule = std::string("the bank ") + formats::bankFaultText(v.fault);
    const std::string names = std::to_string(v.records);
    switch (v.fault) {
        case BankFault::tooLong:
            rule += " (it is " + withThousands(bank.size()) + " bytes)";
            break;
        case BankFault::recordsMissing:
            rule += " (" + names + " records need " +
                    std::to_string(formats::bankBytes(v.records)) + " bytes; it has " +
                    std::to_string(bank.size()) + ")";
            break;
        case BankFault::listEndsEarly:
            rule += ", after " + std::to_string(v.names) + " of its " + names + " names";
            break;
        case BankFault::indexOutOfRange:
            rule += ": name record " + std::to_string(v.names) + " points to record " +
                    std::to_string(v.index) + " of only " + names;
            break;
        case BankFault::recordsMoved:
            rule += " (the last of its " + names + " name records)";
            break;
        default:
            break;
    }
    return PackProblem{"blockBank", v.at, std::move(rule)};
}

}  // namespace pack
