// The instrument bank: the optional standard.bnk read over the stored bank, the bank's name and
// instrument tables, and the resolution of the song's instrument names to instrumentTable slots.
// All of it runs on the main path at start-up, before the tick hook is installed.
#pragma once

#include <cstdint>

namespace music {

// A bank file that DOS opened but that is left unread is reported through
// pc::mark("bank_refused", fault), the fault a formats::BankFault (formats/bank_layout.h); the
// stored bank stays in place whole in every case. A file DOS does not open (missing, read-only,
// not a regular file) is no refusal and gives no mark.

// Start-up: reads standard.bnk from the current directory over blockBank when DOS opens it
// for reading and writing (it is only read). The file is first read into FrameBuffer, which
// holds nothing at that point of start-up, and checked there; only a file of at most 8,096
// bytes whose layout the parser walks correctly is copied over the stored bank, and then only
// its own length.
void loadBankFile();
// Start-up, after loadBankFile: fills bankNameTable, instrumentCount and instrumentTable from
// blockBank. Stops the name list at the 480 names the instrument table has slots for.
void parseBank();
// Song start: every instrument event of the eleven voices gets the reference of its
// instrument over the first two bytes of its name, and a resolved flag. An event whose name
// the bank lacks keeps its (upper-cased) name bytes and stays unresolved.
void resolveInstrumentNames();
// Looks the 9-byte name field at `namePos` in blockSong up in bankNameTable; upper-cases the
// field and every entry it compares in place. On a match writes the slot's reference over the
// field's first two bytes, low byte first, and returns true.
bool findInstrument(uint16_t namePos);
// Whether instrument event number `k` of `voice` (1-11) was resolved.
bool instrumentEventResolved(uint8_t voice, int16_t k);

}  // namespace music
