#include "music/bank.h"

#include "formats/bank_layout.h"
#include "formats/show_layout.h"
#include "formats/song_layout.h"
#include "music/opl.h"
#include "pc/pc.h"
#include "program/data_segment.h"

namespace music {
namespace {

using formats::kBankHeaderBytes;
using formats::kInstrumentNameBytes;
using formats::kInstrumentRecordBytes;
using formats::kSongInstrumentEventBytes;

MusicState& state() {
    return show::ds().music;
}

pc::FarPtr bankAt(uint16_t pos) {
    return show::blockPtr(assets::blockBank, pos);
}

uint8_t toUpper(uint8_t c) {
    return (c >= 0x61 && c <= 0x7A) ? uint8_t(c - 0x20) : c;
}

// The show's view of bytes it holds in memory, for the format checks.
struct FarBytes {
    pc::FarPtr base;
    uint8_t operator[](uint32_t offset) const { return pc::peekb(base + uint16_t(offset)); }
};

// The bytes a bank file may fill: blockBank's 8,096, or fewer when this show's bank block is
// smaller, so that the song behind it is never overwritten.
uint16_t bankCapacity() {
    const uint16_t* seg = show::ds().blockSegment;
    const uint32_t room = uint32_t(uint16_t(seg[assets::blockSong] - seg[assets::blockBank])) * 16;
    return uint16_t(room < formats::kBankBlockBytes ? room : formats::kBankBlockBytes);
}

void setResolved(uint32_t ordinal) {
    if (ordinal >= kMaxInstrumentEvents) return;
    state().eventResolved[ordinal / 8] =
        uint8_t(state().eventResolved[ordinal / 8] | 1u << (ordinal % 8));
}

}  // namespace

void loadBankFile() {
    MusicState& s = state();
    const int handle = pc::dosOpen(s.bankFileName, 2);
    if (handle < 0) return;  // the stored bank stays
    const uint32_t size = pc::dosSeek(handle, 2, 0);
    pc::dosSeek(handle, 0, 0);
    const uint16_t capacity = bankCapacity();
    if (size > capacity) {
        pc::dosClose(handle);
        pc::mark("bank_refused", int32_t(formats::BankFault::tooLong));
        return;
    }
    // FrameBuffer is free until start-up clears it again after the song is started.
    const pc::FarPtr scratch{0, show::ds().gfx.frameBufferSegment};
    const uint16_t length = pc::dosRead(handle, scratch, uint16_t(size));
    pc::dosClose(handle);
    const formats::BankVerdict verdict =
        formats::checkBankLayout(FarBytes{scratch}, length, capacity);
    if (verdict.fault != formats::BankFault::none) {
        pc::mark("bank_refused", int32_t(verdict.fault));
        return;
    }
    pc::copyBytes(bankAt(0), scratch, length);
}

void parseBank() {
    MusicState& s = state();
    s.bankReadPos = kBankHeaderBytes;
    s.instrumentCount = 0;
    // The first name record is taken whole, whatever its index.
    bool first = true;
    while (s.instrumentCount < kInstrumentSlots) {
        const uint8_t index = pc::peekb(bankAt(s.bankReadPos));
        s.bankReadPos = uint16_t(s.bankReadPos + 1);
        if (!first && index == 0) break;  // only that one byte is consumed
        first = false;
        BankNameEntry& e = s.bankNameTable[s.instrumentCount];
        e.recordIndex = index;
        s.bankReadPos = uint16_t(s.bankReadPos + 2);  // index high byte, in-use flag
        pc::copyBytes(show::dsPtr(e.name), bankAt(s.bankReadPos), kInstrumentNameBytes);
        s.bankReadPos = uint16_t(s.bankReadPos + kInstrumentNameBytes);
        s.instrumentCount = uint16_t(s.instrumentCount + 1);
    }
    // bankReadPos is one byte into the instrument records: each slot takes a record shifted by
    // one byte, so the last slot's final byte is left as it was.
    const uint16_t bytes = uint16_t(kInstrumentRecordBytes * s.instrumentCount - 1);
    if (s.instrumentCount > 0) {
        pc::copyBytes(show::dsPtr(s.instrumentTable), bankAt(s.bankReadPos), bytes);
    }
}

bool findInstrument(uint16_t namePos) {
    MusicState& s = state();
    if (s.instrumentCount == 0) return false;
    const pc::FarPtr field = show::blockPtr(assets::blockSong, namePos);
    uint8_t name[kInstrumentNameBytes];
    for (uint16_t i = 0; i < kInstrumentNameBytes; ++i) {
        name[i] = toUpper(pc::peekb(field + i));
        pc::pokeb(field + i, name[i]);
    }
    for (uint16_t e = 0; e < s.instrumentCount; ++e) {
        BankNameEntry& entry = s.bankNameTable[e];
        for (uint8_t& c : entry.name) c = toUpper(c);
        bool match = true;
        for (uint16_t i = 0; i < kInstrumentNameBytes; ++i) {
            if (entry.name[i] != name[i]) {
                match = false;
                break;
            }
            if (name[i] == 0) break;
        }
        if (!match) continue;
        const InstrumentRef ref = slotReference(entry.recordIndex);
        pc::pokeb(field, uint8_t(ref & 0xFF));
        pc::pokeb(field + 1, uint8_t(ref >> 8));
        return true;
    }
    return false;
}

void resolveInstrumentNames() {
    MusicState& s = state();
    uint32_t ordinal = 0;  // events counted over the voices so far
    for (int v = 0; v < kVoiceCount; ++v) {
        const SongVoice& r = s.songVoice[v];
        s.instrumentEventBase[v] =
            uint16_t(ordinal < kMaxInstrumentEvents ? ordinal : kMaxInstrumentEvents);
        for (int16_t k = 0; k < r.instrumentEventCount; ++k) {
            const uint16_t event = uint16_t(r.firstInstrumentEvent + kSongInstrumentEventBytes * k);
            if (findInstrument(uint16_t(event + formats::kSongInstrumentNameAt)))
                setResolved(ordinal);
            ++ordinal;
        }
    }
}

bool instrumentEventResolved(uint8_t voice, int16_t k) {
    if (voice < 1 || voice > kVoiceCount || k < 0) return false;
    if (k >= state().songVoice[voice - 1].instrumentEventCount) return false;
    const uint32_t ordinal = uint32_t(state().instrumentEventBase[voice - 1]) + uint32_t(k);
    if (ordinal >= kMaxInstrumentEvents) return false;
    return (state().eventResolved[ordinal / 8] >> (ordinal % 8)) & 1;
}

}  // namespace music
