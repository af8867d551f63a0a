#include "pack/pack_file.h"

#include <cstdio>
#include <cstring>

#include "formats/little_endian.h"

namespace pack {
namespace {

using assets::kBlockCount;
using assets::kMaxBlockBytes;

constexpr uint8_t kMagic[8] = {'D', 'T', 'P', 'A', 'C', 'K', 0x1A, 0x0A};
// Version 2 adds the author and the group; a pack without them is written as version 1.
constexpr uint16_t kVersion = 1;
constexpr uint16_t kCreditsVersion = 2;
constexpr size_t kMaxTitleBytes = 255;
constexpr size_t kMaxCreditBytes = 255;
// The tables after the palette and the screen, in bytes (see docs/pack-format.md).
constexpr size_t kSpritePathBytes = assets::kSpritePathSteps * 4;
constexpr size_t kTableBytes = 2 * 2 + assets::kTalkerFrames * 2 + assets::kWalkerPoses * 4 +
                               assets::kAnimFrames * 6 + assets::kSpritePairs * 4 + 2 +
                               assets::kStripPictures * 2 * 2 + assets::kVoiceClips * 2;

const char* const kBlockNames[kBlockCount] = {
    "blockVoices",  "blockBank",   "blockSong",    "blockBackdrop", "blockTalker",  "blockSprites",
    "blockClosing", "blockWalker", "blockFramesA", "blockFramesB",  "blockFramesC",
};

class Writer {
  public:
    void u8(uint8_t v) { bytes_.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void s16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void raw(const uint8_t* p, size_t n) { bytes_.insert(bytes_.end(), p, p + n); }
    std::vector<uint8_t>& bytes() { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

// Reads little-endian fields; every read is checked against the end by the caller's `need`.
class Reader {
  public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    size_t pos() const { return pos_; }
    size_t left() const { return bytes_.size() - pos_; }
    uint8_t u8() { return bytes_[pos_++]; }
    uint16_t u16() {
        const uint16_t v = formats::readU16(bytes_, static_cast<uint32_t>(pos_));
        pos_ += 2;
        return v;
    }
    int16_t s16() { return static_cast<int16_t>(u16()); }
    uint32_t u32() {
        const uint32_t v = formats::readU32(bytes_, static_cast<uint32_t>(pos_));
        pos_ += 4;
        return v;
    }
    void raw(uint8_t* p, size_t n) {
        if (n == 0) return;  // an empty block has no storage to copy into
        std::memcpy(p, bytes_.data() + pos_, n);
        pos_ += n;
    }

  private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

std::string number(const char* fmt, unsigned long v) {
    char text[96];
    std::snprintf(text, sizeof text, fmt, v);
    return text;
}

}  // namespace

const char* blockName(int block) {
    return block >= 0 && block < kBlockCount ? kBlockNames[block] : "no block";
}

std::vector<uint8_t> writePack(const ShowPack& pack) {
    Writer w;
    w.raw(kMagic, sizeof kMagic);
    const bool credits = !pack.author.empty() || !pack.group.empty();
    w.u16(credits ? kCreditsVersion : kVersion);
    const size_t title_bytes = std::min(pack.title.size(), kMaxTitleBytes);
    const size_t author_bytes = std::min(pack.author.size(), kMaxCreditBytes);
    const size_t group_bytes = std::min(pack.group.size(), kMaxCreditBytes);
    w.u16(static_cast<uint16_t>(title_bytes));
    for (const auto& block : pack.blocks) w.u32(static_cast<uint32_t>(block.size()));
    if (credits) {
        w.u8(static_cast<uint8_t>(author_bytes));
        w.u8(static_cast<uint8_t>(group_bytes));
    }
    w.raw(reinterpret_cast<const uint8_t*>(pack.title.data()), title_bytes);
    if (credits) {
        w.raw(reinterpret_cast<const uint8_t*>(pack.author.data()), author_bytes);
        w.raw(reinterpret_cast<const uint8_t*>(pack.group.data()), group_bytes);
    }
    for (const auto& block : pack.blocks) w.raw(block.data(), block.size());

    const assets::StoredData& s = pack.stored;
    w.raw(s.masterPalette, sizeof s.masterPalette);
    w.raw(s.exitScreen, sizeof s.exitScreen);
    const assets::ShowLayout& l = s.layout;
    for (const auto& p : l.spritePath) {
        w.s16(p.x);
        w.s16(p.y);
    }
    for (uint16_t v : l.backdrop) w.u16(v);
    for (uint16_t v : l.talker) w.u16(v);
    for (const auto& p : l.walker) {
        w.u16(p.offset);
        w.s16(p.row);
    }
    for (const auto& f : l.anim) {
        w.u8(f.block);
        w.u8(f.reserved);
        w.u16(f.left);
        w.u16(f.right);
    }
    for (const auto& p : l.sprites) {
        w.u16(p.left);
        w.u16(p.right);
    }
    w.u16(l.closingBase);
    for (uint16_t v : l.stripA) w.u16(v);
    for (uint16_t v : l.stripB) w.u16(v);
    for (uint16_t v : l.clips) w.u16(v);
    return std::move(w.bytes());
}

namespace {

void readText(Reader& r, size_t bytes, std::string& out) {
    out.resize(bytes);
    r.raw(reinterpret_cast<uint8_t*>(out.data()), bytes);
}

// The stored tables in the order writePack puts them.
void readLayout(Reader& r, assets::ShowLayout& l) {
    for (auto& p : l.spritePath) {
        p.x = r.s16();
        p.y = r.s16();
    }
    for (uint16_t& v : l.backdrop) v = r.u16();
    for (uint16_t& v : l.talker) v = r.u16();
    for (auto& p : l.walker) {
        p.offset = r.u16();
        p.row = r.s16();
    }
    for (auto& f : l.anim) {
        f.block = r.u8();
        f.reserved = r.u8();
        f.left = r.u16();
        f.right = r.u16();
    }
    for (auto& p : l.sprites) {
        p.left = r.u16();
        p.right = r.u16();
    }
    l.closingBase = r.u16();
    for (uint16_t& v : l.stripA) v = r.u16();
    for (uint16_t& v : l.stripB) v = r.u16();
    for (uint16_t& v : l.clips) v = r.u16();
}

PackProblem problemAt(size_t at, std::string rule) {
    return PackProblem{"pack file", static_cast<uint32_t>(at), std::move(rule)};
}

PackProblem endsInsideHeader(size_t fileBytes, size_t headerBytes) {
    return problemAt(fileBytes, number("the file ends inside the %lu-byte header",
                                       static_cast<unsigned long>(headerBytes)));
}

// What the header announces: the sizes of everything that follows it.
struct PackHeader {
    uint16_t version = 0;
    size_t headerBytes = sizeof kMagic + 2 + 2 + 4 * kBlockCount;  // 2 more in version 2
    size_t title_bytes = 0;
    size_t author_bytes = 0;
    size_t group_bytes = 0;
    uint32_t sizes[kBlockCount] = {};
    uint64_t blockTotal = 0;

    uint64_t fileBytes() const {
        return headerBytes + title_bytes + author_bytes + group_bytes + blockTotal +
               assets::kPaletteBytes + assets::kExitScreenBytes + kSpritePathBytes + kTableBytes;
    }
};

std::optional<PackProblem> readBlockSizes(Reader& r, PackHeader& h) {
    for (int b = 0; b < kBlockCount; ++b) {
        const size_t at = r.pos();
        h.sizes[b] = r.u32();
        if (h.sizes[b] > kMaxBlockBytes) {
            return problemAt(
                at, std::string(kBlockNames[b]) +
                        number(" holds %lu bytes, more than the 65,536 of a block", h.sizes[b]));
        }
        h.blockTotal += h.sizes[b];
    }
    return std::nullopt;
}

std::optional<PackProblem> readCredits(Reader& r, size_t fileBytes, PackHeader& h) {
    h.headerBytes += 2;
    if (r.left() < 2) return endsInsideHeader(fileBytes, h.headerBytes);
    h.author_bytes = r.u8();
    h.group_bytes = r.u8();
    // Without credits a pack is written as version 1: one pack, one file.
    if (h.author_bytes == 0 && h.group_bytes == 0) {
        return problemAt(8,
                         "a version 2 pack without an author or a group (it would be "
                         "version 1)");
    }
    return std::nullopt;
}

std::optional<PackProblem> readHeader(std::span<const uint8_t> bytes, Reader& r, PackHeader& h) {
    if (r.left() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        return problemAt(0, "not a show pack: the file does not begin with the pack magic");
    }
    if (r.left() < h.headerBytes) return endsInsideHeader(bytes.size(), h.headerBytes);
    uint8_t magic[sizeof kMagic];
    r.raw(magic, sizeof magic);
    h.version = r.u16();
    if (h.version != kVersion && h.version != kCreditsVersion) {
        return problemAt(
            8, number("pack version %lu; this program reads versions 1 and 2", h.version));
    }
    h.title_bytes = r.u16();
    if (h.title_bytes > kMaxTitleBytes) {
        return problemAt(10,
                         number("a title of %lu bytes; at most 255 are allowed", h.title_bytes));
    }
    if (auto problem = readBlockSizes(r, h)) return problem;
    if (h.version == kCreditsVersion) return readCredits(r, bytes.size(), h);
    return std::nullopt;
}

std::optional<PackProblem> checkLength(size_t fileBytes, const PackHeader& h) {
    const uint64_t expected = h.fileBytes();
    if (fileBytes < expected) {
        return problemAt(fileBytes, number("the file is truncated: its header announces %lu bytes",
                                           static_cast<unsigned long>(expected)));
    }
    if (fileBytes > expected) {
        return problemAt(expected, number("%lu bytes follow the end of the pack",
                                          static_cast<unsigned long>(fileBytes - expected)));
    }
    return std::nullopt;
}

ShowPack readBody(Reader& r, const PackHeader& h) {
    ShowPack pack;
    readText(r, h.title_bytes, pack.title);
    readText(r, h.author_bytes, pack.author);
    readText(r, h.group_bytes, pack.group);
    for (int b = 0; b < kBlockCount; ++b) {
        pack.blocks[b].resize(h.sizes[b]);
        r.raw(pack.blocks[b].data(), h.sizes[b]);
    }
    assets::StoredData& s = pack.stored;
    r.raw(s.masterPalette, sizeof s.masterPalette);
    r.raw(s.exitScreen, sizeof s.exitScreen);
    readLayout(r, s.layout);
    return pack;
}

}  // namespace

std::optional<PackProblem> readPack(std::span<const uint8_t> bytes, ShowPack& out) {
    Reader r(bytes);
    PackHeader header;
    if (auto problem = readHeader(bytes, r, header)) return problem;
    if (auto problem = checkLength(bytes.size(), header)) return problem;
    out = readBody(r, header);
    return std::nullopt;
}

}  // namespace pack
