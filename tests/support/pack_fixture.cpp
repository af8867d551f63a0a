#include "support/pack_fixture.h"

#include <algorithm>
#include <cstring>

#include "assets/default_pack.h"
#include "pack/memory_check.h"

#include "support/byte_writer.h"

namespace testpack {
namespace {

using namespace assets;

using fixtures::put16;

// Appends the picture to the block and returns its offset.
uint16_t append(std::vector<uint8_t>& block, const pack::Bitmap& b) {
    const auto offset = static_cast<uint16_t>(block.size());
    const auto bytes = pack::encodeRleImage(b);
    block.insert(block.end(), bytes.begin(), bytes.end());
    return offset;
}

void name15(std::vector<uint8_t>& v, const char* name) {
    char field[15] = {};
    std::strncpy(field, name, 14);
    v.insert(v.end(), field, field + 15);
}

}  // namespace

pack::Bitmap solidPicture(int w, int h, uint8_t colour, bool framed) {
    pack::Bitmap b(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            b.opaque[b.at(x, y)] = !(framed && edge);
            b.index[b.at(x, y)] = framed && edge ? 0 : colour;
        }
    }
    return b;
}

std::vector<uint8_t> voiceFile(const std::vector<uint8_t>& samples, uint8_t time_constant) {
    std::vector<uint8_t> v(reinterpret_cast<const uint8_t*>("Creative Voice File"),
                           reinterpret_cast<const uint8_t*>("Creative Voice File") + 19);
    v.push_back(0x1A);
    put16(v, 26);
    put16(v, 0x010A);
    put16(v, 0x1129);
    const uint32_t length = static_cast<uint32_t>(samples.size()) + 2;
    v.push_back(1);
    v.push_back(static_cast<uint8_t>(length));
    v.push_back(static_cast<uint8_t>(length >> 8));
    v.push_back(static_cast<uint8_t>(length >> 16));
    v.push_back(time_constant);
    v.push_back(0);
    v.insert(v.end(), samples.begin(), samples.end());
    v.push_back(0);
    return v;
}

std::vector<uint8_t> oneInstrumentBank(const std::string& name) {
    std::vector<uint8_t> v = {1, 0, 'A', 'D', 'L', 'I', 'B', '-'};
    put16(v, 1);  // in use
    put16(v, 1);  // records
    put16(v, 28);
    put16(v, 0);
    put16(v, 40);
    put16(v, 0);
    v.resize(28, 0);
    put16(v, 0);  // record index
    v.push_back(1);
    char field[9] = {};
    std::strncpy(field, name.c_str(), 8);
    v.insert(v.end(), field, field + 9);
    // The record: melodic, a plain sine tone.
    const uint8_t record[30] = {0, 0, 0, 1,  0, 15, 2, 0, 5, 5, 20, 0, 0, 0, 0,
                                0, 1, 0, 15, 2, 0,  5, 5, 0, 0, 0,  0, 0, 0, 0};
    v.insert(v.end(), record, record + 30);
    return v;
}

std::vector<uint8_t> shortSong(const std::string& name) {
    std::vector<uint8_t> v;
    put16(v, 0);
    put16(v, 4);
    char signature[40] = "\\roll\\default";
    v.insert(v.end(), signature, signature + 40);
    put16(v, 8);  // ticks per beat
    put16(v, 4);  // beats per measure
    put16(v, 72);
    put16(v, 70);
    v.push_back(0);
    v.push_back(0);  // percussion mode
    v.resize(v.size() + 128, 0);
    name15(v, "Tempo");
    const float tempo = 136.0f;
    uint8_t tempo_bytes[4];
    std::memcpy(tempo_bytes, &tempo, 4);
    v.insert(v.end(), tempo_bytes, tempo_bytes + 4);
    put16(v, 0);  // no tempo events
    for (int voice = 0; voice < 11; ++voice) {
        name15(v, "Voix");
        put16(v, 8);  // note track length
        put16(v, 0);  // one rest ...
        put16(v, 8);  // ... of 8 ticks
        name15(v, "Timbre");
        if (voice == 0) {
            put16(v, 1);
            put16(v, 0);
            char field[9] = {};
            std::strncpy(field, name.c_str(), 8);
            v.insert(v.end(), field, field + 9);
            v.push_back(0);
            put16(v, 0);
        } else {
            put16(v, 0);
        }
        name15(v, "Volume");
        put16(v, 0);
        name15(v, "Pitch");
        put16(v, 0);
    }
    return v;
}

pack::ShowPack validPack() {
    pack::ShowPack p;
    p.title = "Test Show";
    ShowLayout& l = p.stored.layout;
    uint8_t colour = 16;
    auto& backdrop = p.blocks[blockBackdrop];
    l.backdrop[0] = append(backdrop, solidPicture(160, 200, colour++));
    l.backdrop[1] = append(backdrop, solidPicture(160, 200, colour++));
    for (int i = 0; i < kTalkerFrames; ++i) {
        l.talker[i] = append(p.blocks[blockTalker], solidPicture(120 + i, 200, colour++, true));
    }
    const int walker_sizes[4][2] = {{115, 129}, {113, 129}, {130, 130}, {137, 130}};
    const int16_t walker_rows[4] = {80, 81, 83, 80};
    for (int i = 0; i < kWalkerPoses; ++i) {
        l.walker[i].offset =
            append(p.blocks[blockWalker],
                   solidPicture(walker_sizes[i][0], walker_sizes[i][1], colour++, true));
        l.walker[i].row = walker_rows[i];
    }
    for (int i = 0; i < kSpritePairs; ++i) {
        l.sprites[i].left = append(p.blocks[blockSprites], solidPicture(160, 200, colour++, true));
        l.sprites[i].right = append(p.blocks[blockSprites], solidPicture(160, 200, colour++, true));
    }
    l.closingBase = append(p.blocks[blockClosing], solidPicture(223, 200, colour++, true));
    for (int i = 0; i < kStripPictures; ++i) {
        l.stripA[i] = append(p.blocks[blockClosing], solidPicture(160, 200, colour++, true));
    }
    for (int i = 0; i < kStripPictures; ++i) {
        l.stripB[i] = append(p.blocks[blockClosing], solidPicture(160, 200, colour++, true));
    }
    for (int i = 0; i < kAnimFrames; ++i) {
        const uint8_t block = i < 14 ? blockFramesA : i < 22 ? blockFramesB : blockFramesC;
        l.anim[i].block = block;
        l.anim[i].left = append(p.blocks[block], solidPicture(160, 200, colour++));
        l.anim[i].right = append(p.blocks[block], solidPicture(160, 200, colour++));
    }
    auto& voices = p.blocks[blockVoices];
    const uint8_t constants[3] = {173, 210, 190};
    for (int i = 0; i < kVoiceClips; ++i) {
        l.clips[i] = static_cast<uint16_t>(voices.size());
        std::vector<uint8_t> samples(100 + 50 * i);
        for (size_t s = 0; s < samples.size(); ++s) samples[s] = static_cast<uint8_t>(128 + s % 7);
        const auto clip = voiceFile(samples, constants[i]);
        voices.insert(voices.end(), clip.begin(), clip.end());
    }
    voices.resize(voices.size() + 10, 0);
    p.blocks[blockBank] = oneInstrumentBank();
    p.blocks[blockBank].resize(8096, 0);
    p.blocks[blockSong] = shortSong();
    // Entries 0-15 the text colours, as every pack the tool builds has them.
    const uint8_t text[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                 {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                 {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                 {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int i = 0; i < kPaletteBytes; ++i) {
        p.stored.masterPalette[i] = i < 48 ? text[i / 3][i % 3] : static_cast<uint8_t>(i % 64);
    }
    for (int i = 0; i < kExitScreenBytes; i += 2) {
        p.stored.exitScreen[i] = static_cast<uint8_t>('A' + (i / 2) % 26);
        p.stored.exitScreen[i + 1] = 0x1F;
    }
    for (int i = 0; i < kSpritePathSteps; ++i) {
        l.spritePath[i] =
            PathPoint{static_cast<int16_t>(10 - 2 * i), static_cast<int16_t>(-100 + 5 * i)};
    }
    return p;
}

pack::ShowPack grownDefaultPack(uint64_t blockBytes) {
    pack::ShowPack p = assets::defaultPack();
    for (int b = blockBackdrop; b < kBlockCount; ++b) {
        const uint64_t now = pack::memoryNeed(p).blockBytes;
        if (now >= blockBytes) break;
        const uint64_t room = kMaxBlockBytes - p.blocks[b].size();
        p.blocks[b].resize(p.blocks[b].size() + std::min(room, blockBytes - now), 0);
    }
    return p;
}

}  // namespace testpack
