#include "unpack.h"

#include <cstdio>
#include <map>

#include "contact_sheet.h"
#include "import_error.h"
#include "importers/sound_import.h"
#include "manifest.h"
#include "output/output_file.h"
#include "output/output_folder.h"
#include "output/stop_signals.h"
#include "pack/pack_check.h"
#include "pack/picture_slots.h"
#include "pack/rle_image.h"
#include "pack/voc.h"
#include "palette.h"
#include "png_io.h"

namespace packtool {
namespace {

using namespace assets;

void writeBytes(const std::filesystem::path& file, const void* data, size_t n) {
    output::throwIfStopped();
    output::writeWholeFile(file, data, n);
}

// "talker 3" -> "talker_03", "anim 12 left" -> "anim_12_left", "strip A 1" -> "strip_a_1".
std::string fileStem(const std::string& slot) {
    std::string out;
    std::string word;
    auto flush = [&] {
        if (word.empty()) return;
        if (!out.empty()) out += '_';
        const bool number = std::isdigit(static_cast<unsigned char>(word[0]));
        if (number && word.size() == 1 &&
            (out.rfind("talker", 0) == 0 || out.rfind("anim", 0) == 0)) {
            word = "0" + word;
        }
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out += word;
        word.clear();
    };
    for (char c : slot) {
        if (c == ' ') {
            flush();
        } else {
            word += c;
        }
    }
    flush();
    return out;
}

// The picture as an indexed PNG in the pack palette. A transparent picture marks one index its
// drawn pixels do not use as transparent; when it uses all 256 it is written as RGBA.
void writePicture(const std::filesystem::path& file, const pack::Bitmap& b, const uint8_t* palette6,
                  std::vector<std::string>& warnings) {
    std::vector<std::array<uint8_t, 4>> plte(256);
    for (int i = 0; i < 256; ++i) {
        plte[i] = {to8(palette6[i * 3]), to8(palette6[i * 3 + 1]), to8(palette6[i * 3 + 2]), 255};
    }
    std::array<bool, 256> used{};
    bool transparent = false;
    for (size_t i = 0; i < b.index.size(); ++i) {
        if (b.opaque[i]) {
            used[b.index[i]] = true;
        } else {
            transparent = true;
        }
    }
    std::vector<uint8_t> indices = b.index;
    if (transparent) {
        int free_index = -1;
        for (int i = 255; i >= 0 && free_index < 0; --i) {
            if (!used[i]) free_index = i;
        }
        if (free_index < 0) {
            warnings.push_back(file.string() +
                               ": uses all 256 colours and transparency, so it is written as "
                               "RGBA; where the palette holds a colour twice, a rebuild takes "
                               "the first entry");
            std::vector<uint8_t> rgba(b.index.size() * 4);
            for (size_t i = 0; i < b.index.size(); ++i) {
                for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = plte[b.index[i]][c];
                rgba[i * 4 + 3] = b.opaque[i] ? 255 : 0;
            }
            writeRgbaPng(file, b.width, b.height, rgba);
            return;
        }
        plte[free_index][3] = 0;
        for (size_t i = 0; i < indices.size(); ++i) {
            if (!b.opaque[i]) indices[i] = static_cast<uint8_t>(free_index);
        }
    }
    writeIndexedPng(file, b.width, b.height, indices, plte);
}

void writePalette(const pack::ShowPack& pack, const std::filesystem::path& dir, Manifest& m) {
    m.palette = "palette.gpl";
    Palette p;
    std::copy(std::begin(pack.stored.masterPalette), std::end(pack.stored.masterPalette),
              p.begin());
    const std::string gpl = gimpPaletteText(p, pack.title.empty() ? "show" : pack.title);
    writeBytes(dir / "palette.gpl", gpl.data(), gpl.size());
}

// Pictures, one file per slot.
void writePictures(const pack::ShowPack& pack, const std::filesystem::path& dir, Manifest& m,
                   std::vector<std::string>& warnings) {
    std::filesystem::create_directory(dir / "pictures");
    const ShowLayout& l = pack.stored.layout;
    formats::forEachPictureSlot([&](const formats::SlotRef& ref) {
        const std::string name = pack::slotName(ref);
        const int block = ref.group->block == formats::kBlockOfTheFrame ? l.anim[ref.entry].block
                                                                        : ref.group->block;
        pack::Bitmap bitmap;
        if (auto p =
                pack::decodeRleImage(pack.blocks[block], pack::slotOffset(l, ref), name, bitmap)) {
            throw ImportError(name, p->message());
        }
        const std::filesystem::path rel =
            std::filesystem::path("pictures") / (fileStem(name) + ".png");
        writePicture(dir / rel, bitmap, pack.stored.masterPalette, warnings);
        slotSource(m, ref) = PictureSource{rel, std::nullopt};
    });
    for (int i = 0; i < kWalkerPoses; ++i) m.walker[i].row = l.walker[i].row;
    for (int i = 0; i < kAnimFrames; ++i) m.anim[i].block = l.anim[i].block;
}

// A clip spoken from text carries its say line: kept as a comment, so that the folder rebuilds
// the same pack from the voice file and the words can be spoken again.
std::string spokenComment(std::span<const uint8_t> voices, uint32_t at, int i) {
    std::string said = voiceFileText(voices.subspan(at));
    pack::VoiceFileInfo info;
    if (said.rfind("say = ", 0) != 0 || pack::checkVoiceFile(voices, at, &info)) return "";
    // The text comes from the pack: a control character would end the comment.
    for (char& c : said) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    const std::string n = std::to_string(i + 1);
    return "spoken from text (clip" + n + ".wav to listen); to speak it again: voiceClip" + n +
           " = { " + said + ", rate_hz = " + std::to_string(info.rate_hz) + " }";
}

// Clips: the voice file as stored, and a WAV to listen to.
void writeClips(const pack::ShowPack& pack, const std::filesystem::path& dir, Manifest& m) {
    const auto& voices = pack.blocks[blockVoices];
    const ShowLayout& l = pack.stored.layout;
    for (int i = 0; i < kVoiceClips; ++i) {
        uint32_t end = 0;
        const std::string name = "voiceClip" + std::to_string(i + 1);
        if (auto p = pack::checkClip(voices, l.clips[i], name, &end)) {
            throw ImportError(name, p->message());
        }
        const std::string stem = "clip" + std::to_string(i + 1);
        writeBytes(dir / (stem + ".voc"), voices.data() + l.clips[i], end - l.clips[i]);
        std::vector<uint8_t> wav;
        if (auto p = pack::vocToWav(voices, l.clips[i], wav)) throw ImportError(name, p->message());
        writeBytes(dir / (stem + ".wav"), wav.data(), wav.size());
        m.clips[i] = ClipSource{};
        m.clips[i].file = stem + ".voc";
        m.clips[i].comment = spokenComment(voices, l.clips[i], i);
    }
}

void writeMusic(const pack::ShowPack& pack, const std::filesystem::path& dir, Manifest& m) {
    writeBytes(dir / "song.rol", pack.blocks[blockSong].data(), pack.blocks[blockSong].size());
    writeBytes(dir / "bank.bnk", pack.blocks[blockBank].data(), pack.blocks[blockBank].size());
    m.song = "song.rol";
    m.bank = "bank.bnk";
}

// The exit screen: raw cells (what the manifest names), ANSI art and a picture.
void writeScreen(const pack::ShowPack& pack, const std::filesystem::path& dir, Manifest& m,
                 const Importers& importers, std::vector<std::string>& warnings) {
    TextScreen screen;
    std::copy(std::begin(pack.stored.exitScreen), std::end(pack.stored.exitScreen), screen.begin());
    writeBytes(dir / "exit.bin", screen.data(), screen.size());
    m.screen = "exit.bin";
    try {
        const std::string ans = importers.exportAnsi(screen, pack.title, pack.author, pack.group);
        writeBytes(dir / "exit.ans", ans.data(), ans.size());
    } catch (const ImportError& e) {
        warnings.push_back(std::string("exit.ans not written: ") + e.what());
    }
    const RgbImage picture = textScreenPicture(screen);
    writeRgbPng(dir / "exit.png", picture.width, picture.height, picture.rgb);
}

// Writes every file of the unpacked folder into `dir`, the manifest that rebuilds it last.
void unpackInto(const pack::ShowPack& pack, const std::filesystem::path& dir,
                const Importers& importers, std::vector<std::string>& warnings) {
    Manifest m;
    m.file = dir / "manifest.toml";
    m.title = pack.title;
    m.author = pack.author;
    m.group = pack.group;
    writePalette(pack, dir, m);
    writePictures(pack, dir, m, warnings);
    writeClips(pack, dir, m);
    writeMusic(pack, dir, m);
    writeScreen(pack, dir, m, importers, warnings);
    for (int i = 0; i < kSpritePathSteps; ++i) m.spritePath[i] = pack.stored.layout.spritePath[i];
    const std::string text = manifestText(m);
    writeBytes(m.file, text.data(), text.size());
}

// What a message of the folder being made says, with the folder's own name in it.
std::string named(std::string text, const std::string& building, const std::string& target) {
    for (size_t at; (at = text.find(building)) != std::string::npos;) {
        text.replace(at, building.size(), target);
    }
    return text;
}

}  // namespace

void unpackPack(const pack::ShowPack& pack, const std::filesystem::path& target,
                const Importers& importers, std::vector<std::string>& warnings) {
    // Made whole beside its place, then put there: a new or an empty folder only, so that an
    // edited manifest or picture is never overwritten, and a failure leaves nothing.
    output::OutputFolder folder(
        target, output::FolderRule{nullptr, "is not empty; unpack into a new or empty folder"});
    const std::string building = folder.building().string();
    std::vector<std::string> found;
    try {
        unpackInto(pack, folder.building(), importers, found);
    } catch (const std::runtime_error& e) {
        throw output::OutputError(named(e.what(), building, target.string()));
    }
    for (std::string& w : found) warnings.push_back(named(std::move(w), building, target.string()));
    output::throwIfStopped();
    folder.commit();
}

}  // namespace packtool
