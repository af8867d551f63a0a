// Small synthetic show packs and their parts for the pack tests: every picture of the right
// size, three voice files, a one-instrument bank and a short song.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/rle_image.h"
#include "pack/show_pack.h"

namespace testpack {

// A w x h picture: colour `colour`, with a transparent frame one pixel wide when `framed`.
pack::Bitmap solidPicture(int w, int h, uint8_t colour, bool framed = false);
// A complete Creative Voice File 1.10: header, one type-1 block of `samples`, terminator.
std::vector<uint8_t> voiceFile(const std::vector<uint8_t>& samples, uint8_t time_constant);
// A bank of one melodic instrument named `name`, laid out as the show's reader walks it.
std::vector<uint8_t> oneInstrumentBank(const std::string& name = "PIANO1");
// A song of 11 voices, each one rest of 8 ticks, voice 1 with one instrument event `name`.
std::vector<uint8_t> shortSong(const std::string& name = "PIANO1");
// A pack that passes every check, its tables pointing into its own blocks.
pack::ShowPack validPack();
// The default pack with its picture blocks grown (bytes after the last picture, which no table
// points at) until the blocks take `blockBytes` in all, each rounded up to a paragraph: every
// block within its limit, and, past the memory there is, the whole too large.
pack::ShowPack grownDefaultPack(uint64_t blockBytes);

}  // namespace testpack
