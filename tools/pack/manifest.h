// The manifest of a show's source folder (manifest.toml): a hand-editable list of every item
// of the pack, each file named relative to the folder. docs/pack-manifest.md describes it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "formats/picture_slots.h"
#include "formats/show_layout.h"
#include "importers/sound_import.h"
#include "picture_import.h"

namespace packtool {

struct PictureSource {
    std::filesystem::path file;
    std::optional<Rgb> key;  // overrides the manifest's key colour
};

struct ClipSource {
    std::filesystem::path file;          // empty when the clip is spoken from text
    uint32_t rate_hz = 0;                // for .wav and speech; a .voc carries its own
    std::optional<SpeechSource> speech;  // say = "...", voice, pitch, speed
    std::string comment;                 // written on the line before the clip's (unpack)
};

struct WalkerSource {
    PictureSource picture;
    int16_t row = 0;
};

struct AnimSource {
    PictureSource left;
    PictureSource right;
    int block = -1;  // assets::blockFramesA..C, or -1: the builder chooses
};

struct SpriteSource {
    PictureSource left;
    PictureSource right;
};

struct Manifest {
    std::filesystem::path file;  // the manifest itself; other files are relative to its folder
    std::string title;  // these three, when empty, come from the ANSI screen's SAUCE record
    std::string author;
    std::string group;
    std::filesystem::path palette;  // empty: derived from the pictures
    std::optional<Rgb> key;
    std::filesystem::path song;
    std::filesystem::path bank;
    std::filesystem::path screen;
    uint8_t screenAttribute = 0x07;  // for a plain-text screen
    std::array<ClipSource, assets::kVoiceClips> clips;
    std::array<PictureSource, 2> backdrop;
    std::array<PictureSource, assets::kTalkerFrames> talker;
    std::array<WalkerSource, assets::kWalkerPoses> walker;
    std::array<SpriteSource, assets::kSpritePairs> sprites;
    PictureSource closingBase;
    std::array<PictureSource, assets::kStripPictures> stripA;
    std::array<PictureSource, assets::kStripPictures> stripB;
    std::array<AnimSource, assets::kAnimFrames> anim;
    std::array<assets::PathPoint, assets::kSpritePathSteps> spritePath{};

    std::filesystem::path resolve(const std::filesystem::path& p) const {
        return p.is_absolute() ? p : file.parent_path() / p;
    }
};

// The picture the manifest names for `slot` (formats/picture_slots.h).
PictureSource& slotSource(Manifest& manifest, const formats::SlotRef& slot);
const PictureSource& slotSource(const Manifest& manifest, const formats::SlotRef& slot);

// Throws ImportError naming the manifest and the key at fault.
Manifest readManifest(const std::filesystem::path& file);
Manifest parseManifest(const std::string& text, const std::filesystem::path& file);
// The manifest's words for a spoken clip: say = "...", voice = "...", pitch = N, speed = N.
std::string sayLine(const SpeechSource& speech);
// TOML text that parseManifest reads back to the same manifest (file names as given).
std::string manifestText(const Manifest& manifest);

}  // namespace packtool
