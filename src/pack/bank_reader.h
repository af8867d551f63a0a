// The show's bank reader, modelled on the host: the name list is taken to start at offset 28, the
// first name record is taken whole, and every further record is taken while the low byte of its
// index is not 0; the instrument records are taken to start one byte past the byte that ended the
// list. The walk never reads outside `bank` and stops where the show's tables would overflow.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/bank_layout.h"
#include "pack/instrument_name.h"

namespace pack {

constexpr size_t kBankHeaderBytes = formats::kBankHeaderBytes;
constexpr size_t kBankNameRecordBytes = formats::kBankNameRecordBytes;
constexpr size_t kInstrumentRecordBytes = formats::kInstrumentRecordBytes;
constexpr size_t kBankNameEntries = formats::kBankNameEntries;  // the show's bankNameTable
constexpr size_t kInstrumentSlots = formats::kInstrumentSlots;  // the show's instrumentTable

struct BankNameEntry {
    uint8_t slot = 0;  // low byte of the record index
    std::array<uint8_t, kInstrumentNameBytes> name{};
    size_t offset = 0;  // where the name record lies in the bank
};

struct BankWalk {
    std::vector<BankNameEntry> names;  // bankNameTable as the reader fills it
    size_t listEnd = 0;                // offset just past the byte that ended the list
    bool endedInside = false;          // the list ended on a 0 byte inside the bank
    bool overflowed = false;           // more names than bankNameTable holds
};

BankWalk walkBankNames(std::span<const uint8_t> bank);

// Offset of instrument record `index` in a bank whose name list holds `names` records.
constexpr size_t instrumentRecordOffset(size_t names, size_t index) {
    return formats::bankInstrumentRecordAt(static_cast<uint32_t>(names),
                                           static_cast<uint32_t>(index));
}

}  // namespace pack
