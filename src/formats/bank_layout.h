// The instrument bank (BNK) as the show's bank reader walks it, and the one judgement of whether
// a bank may be read: used by the show when it meets a standard.bnk, by the pack checks, by the
// importers that write banks and by the messages that explain a refusal.
//
// Layout: a 28-byte header; from offset 28, 12-byte name records (16-bit record index, in-use
// byte, 9-byte name); directly after the last name record, the 30-byte instrument records. The
// reader takes the first name record whole and every further one while the low byte of its index
// is not 0; that 0 byte is taken for the first byte of the instrument records.
//
// Freestanding: no standard library beyond the integer types, no allocation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/little_endian.h"

namespace formats {

// blockBank holds 8,096 bytes; no bank file may be longer.
inline constexpr uint16_t kBankBlockBytes = 8096;
static_assert(kBankBlockBytes == 8096, "bankFaultText below spells the limit out");
inline constexpr uint16_t kBankHeaderBytes = 28;
// The header as an editor writes it (the reader takes only the layout from it): version 1.0,
// the signature, the instruments in use, the records, the two offsets, 8 reserved bytes.
inline constexpr uint16_t kBankVersionAt = 0;  // major, minor
inline constexpr uint16_t kBankSignatureAt = 2;
inline constexpr char kBankSignature[] = "ADLIB-";
inline constexpr uint16_t kBankSignatureBytes = 6;
inline constexpr uint16_t kBankInUseCountAt = 8;    // 16-bit
inline constexpr uint16_t kBankRecordCountAt = 10;  // 16-bit: name and instrument records
inline constexpr uint16_t kBankNameListAt = 12;     // 32-bit offset of the name list
inline constexpr uint16_t kBankRecordsAt = 16;      // 32-bit offset of the instrument records
inline constexpr uint16_t kBankNameRecordBytes = 12;
inline constexpr uint16_t kBankNameInUseAt = 2;  // inside a name record: 1 in use
inline constexpr uint16_t kBankNameFieldAt = 3;  // the name inside a name record
inline constexpr uint16_t kInstrumentNameBytes = 9;
inline constexpr uint16_t kInstrumentRecordBytes = 30;
inline constexpr uint16_t kPercussionVoiceAt = 1;  // inside an instrument record
// The show's tables: bankNameTable and instrumentTable.
inline constexpr uint16_t kBankNameEntries = 500;
inline constexpr uint16_t kInstrumentSlots = 480;

constexpr uint32_t bankNameRecordAt(uint32_t index) {
    return kBankHeaderBytes + kBankNameRecordBytes * index;
}
// Instrument record `index` of a bank whose name list holds `names` records.
constexpr uint32_t bankInstrumentRecordAt(uint32_t names, uint32_t index) {
    return bankNameRecordAt(names) + kInstrumentRecordBytes * index;
}
// The bytes a bank of `instruments` instruments takes: 28 + 42 per instrument.
constexpr uint32_t bankBytes(uint32_t instruments) {
    return bankInstrumentRecordAt(instruments, instruments);
}
// The most instruments a bank of `limit` bytes holds (192 in blockBank).
constexpr uint32_t bankInstrumentsThatFit(uint32_t limit) {
    return limit < kBankHeaderBytes
               ? 0
               : (limit - kBankHeaderBytes) / (kBankNameRecordBytes + kInstrumentRecordBytes);
}

// Why a bank cannot be read; the values are the ones the show marks when it leaves a
// standard.bnk unread.
enum class BankFault : uint8_t {
    none = 0,
    tooLong = 1,
    headerCut = 2,
    recordsMissing = 3,
    listEndsEarly = 4,
    indexOutOfRange = 5,
    firstRecordFlagged = 6,
    nameListMoved = 7,
    noRecords = 8,
    recordsMoved = 9,
};

// What is wrong, as a phrase after "the bank" or "it".
constexpr const char* bankFaultText(BankFault fault) {
    switch (fault) {
        case BankFault::none:
            return "is sound";
        case BankFault::tooLong:
            return "is longer than the 8,096 bytes of the show's bank block";
        case BankFault::headerCut:
            return "ends inside its 28-byte header";
        case BankFault::recordsMissing:
            return "ends before the last of its instrument records";
        case BankFault::listEndsEarly:
            return "has a name record after the first whose index has a low byte of 0, which "
                   "ends the name list there";
        case BankFault::indexOutOfRange:
            return "has a name record that points past its instrument records";
        case BankFault::firstRecordFlagged:
            return "has a first instrument record whose percussive flag is not 0, so the reader "
                   "takes it for another name record";
        case BankFault::nameListMoved:
            return "has its name list somewhere other than offset 28, where the reader takes it";
        case BankFault::noRecords:
            return "has no name and instrument records";
        case BankFault::recordsMoved:
            return "has instrument records that do not follow the last name record directly";
    }
    return "has a broken layout";
}

struct BankVerdict {
    BankFault fault = BankFault::none;
    uint32_t at = 0;       // the offset of the byte or field at fault
    uint32_t records = 0;  // the number of records the header gives (0 until it is read)
    uint32_t names = 0;    // listEndsEarly: the names the reader takes; indexOutOfRange: the
                           // name record; otherwise the names the header gives
    uint32_t index = 0;    // indexOutOfRange: the record index the name gives
};

// Whether the bank of `length` bytes that `bytes[offset]` reads (for offsets below `length`: a
// span, a pointer, or the show's view of its scratch memory) may be read by the show into a bank
// block of `capacity` bytes. The header states where the name list and the records lie and how many
// there are; the bank is sound when that is the layout the reader relies on: the name list at 28
// and the records directly after its last record, every record present, no later name ending the
// list early, the first record's percussive flag 0 (so the list ends exactly there), and every name
// pointing to a record. Bytes after the last record are never read and do not matter.
template <typename Bytes>
constexpr BankVerdict checkBankLayout(const Bytes& bytes, uint32_t length,
                                      uint32_t capacity = kBankBlockBytes) {
    BankVerdict v;
    auto fail = [&v](BankFault fault, uint32_t at) {
        v.fault = fault;
        v.at = at;
        return v;
    };
    if (length > capacity) return fail(BankFault::tooLong, capacity);
    if (length < kBankHeaderBytes) return fail(BankFault::headerCut, length);
    if (readU32(bytes, kBankNameListAt) != kBankHeaderBytes) {
        return fail(BankFault::nameListMoved, kBankNameListAt);
    }
    v.records = readU16(bytes, kBankRecordCountAt);
    v.names = v.records;
    if (v.records == 0) return fail(BankFault::noRecords, kBankRecordCountAt);
    if (readU32(bytes, kBankRecordsAt) != bankNameRecordAt(v.records)) {
        return fail(BankFault::recordsMoved, kBankRecordsAt);
    }
    if (bankBytes(v.records) > length) return fail(BankFault::recordsMissing, length);
    for (uint32_t i = 1; i < v.records; ++i) {
        if (uint8_t(bytes[bankNameRecordAt(i)]) == 0) {
            v.names = i;
            return fail(BankFault::listEndsEarly, bankNameRecordAt(i));
        }
    }
    if (uint8_t(bytes[bankInstrumentRecordAt(v.records, 0)]) != 0) {
        return fail(BankFault::firstRecordFlagged, bankInstrumentRecordAt(v.records, 0));
    }
    for (uint32_t i = 0; i < v.records; ++i) {
        const uint16_t index = readU16(bytes, bankNameRecordAt(i));
        if (index >= v.records) {
            v.names = i;
            v.index = index;
            return fail(BankFault::indexOutOfRange, bankNameRecordAt(i));
        }
    }
    return v;
}

}  // namespace formats
