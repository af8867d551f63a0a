/*
 * Builds a ShowPack from a Manifest by reading every source it names, converting each to its
 * stored form and placing the results in blocks. Pictures pass through several loops over one list
 * of SlotJobs: collect the slots, read the images, settle the palette, encode, then place with
 * BlockBuilder. The loops cannot be merged, because a derived palette needs the colours of all
 * images and the choice of block needs the encoded sizes. Clips, bank, song and screen follow, the
 * song being checked against the finished bank. Fatal faults are thrown as ImportError, while
 * lesser ones are added to the caller's warnings.
 */
#include "pack_builder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "import_error.h"
#include "importers/music_import.h"
#include "importers/sound_import.h"
#include "input_limits.h"
#include "pack/bank_check.h"
#include "pack/bank_reader.h"
#include "pack/pack_check.h"
#include "pack/pack_file.h"
#include "pack/picture_slots.h"
#include "pack/song_check.h"
#include "png_io.h"

namespace packtool {
namespace {

using namespace assets;

std::string thousands(uint64_t v) {
    return pack::withThousands(v);
}

std::string lower(std::string s) {
    // The inner cast is required: std::tolower is undefined for negative values, which a plain
    // char can hold.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One picture slot of the manifest on its way into a block.
struct SlotJob {
    std::string name;  // "talker 3"
    // Points into the Manifest given to buildPack, which must outlive the job.
    const PictureSource* source = nullptr;
    // -1 for an animation frame that names no block, until the placing loop picks one; it must be
    // set before it is used as an index.
    int block = 0;
    int width = 0, height = 0;   // what the slot needs; 0 any
    bool opaqueSlot = false;     // drawn first over the whole screen: transparency shows old frames
    // Points into the layout of the pack under construction, so that pack must not move before the
    // placing loop has written the offset.
    uint16_t* offset = nullptr;  // where the table keeps the picture's offset
    // The encoded picture. BlockBuilder compares these bytes to find pictures it can share.
    std::vector<uint8_t> bytes;
};

// A block under construction: pictures in slot order, an encoding equal to an earlier one shared.
struct BlockBuilder {
    std::vector<uint8_t> bytes;
    // Maps a complete encoding to its offset in bytes. Sharing works within one block only: the
    // same picture in two blocks is stored twice.
    std::map<std::vector<uint8_t>, uint32_t> placed;
    // Pointers to jobs owned by buildPack, whose vector must not grow once placing has begun. A
    // slot that shares an earlier encoding is not listed.
    std::vector<const SlotJob*> jobs;  // which slots contributed bytes, for the overflow message

    // The bytes that add() would append, 0 for an encoding already present. It knows nothing of
    // other jobs still waiting, so two equal new pictures each show their full cost.
    uint32_t costOf(const SlotJob& job) const {
        return placed.count(job.bytes) ? 0 : static_cast<uint32_t>(job.bytes.size());
    }
    // Returns the picture's offset. If the first picture takes 300 bytes, the next new one lands
    // at 300, and a third equal to the first returns 0 and adds nothing. The block limit is not
    // tested here; buildPack does that.
    uint32_t add(const SlotJob& job) {
        auto found = placed.find(job.bytes);
        if (found != placed.end()) return found->second;
        const auto at = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), job.bytes.begin(), job.bytes.end());
        placed.emplace(job.bytes, at);
        jobs.push_back(&job);
        return at;
    }
};

std::string overflowMessage(const std::string& what, uint64_t total, uint64_t limit,
                            std::vector<const SlotJob*> jobs, const Manifest& m) {
    // Sorts its own copy of the list, taken by value, so the caller's slot order is untouched.
    std::sort(jobs.begin(), jobs.end(),
              [](const SlotJob* a, const SlotJob* b) { return a->bytes.size() > b->bytes.size(); });
    std::string text = what + " would hold " + thousands(total) + " bytes, " +
                       thousands(total - limit) + " more than the " + thousands(limit) +
                       " it may hold; shrink these pictures by " + thousands(total - limit) +
                       " bytes in all (fewer colour changes per row and larger flat areas "
                       "encode shorter), largest first:";
    // At most eight pictures are listed, which after the sort are the largest.
    for (size_t i = 0; i < jobs.size() && i < 8; ++i) {
        text += "\n  " + jobs[i]->name + " (" + m.resolve(jobs[i]->source->file).string() + ") " +
                thousands(jobs[i]->bytes.size()) + " bytes";
    }
    return text;
}

// The extension, in any case, picks the reader: a .rol is taken as it is, while scores and MIDI
// files are converted by the importers. The result is the content of blockSong, checked here for
// size only; buildPack checks it against the bank later.
std::vector<uint8_t> readSong(const Manifest& m, const Importers& im) {
    const auto file = m.resolve(m.song);
    const std::string ext = lower(file.extension().string());
    std::vector<uint8_t> song;
    if (ext == ".rol") {
        song = readWholeFile(file, kMaxSongFileBytes, "a song file");
    } else if (ext == ".score") {
        song = im.score(file);
    } else if (ext == ".mid" || ext == ".midi") {
        song = im.midi(file);
    } else {
        throw ImportError(file.string(), "a song is a .rol, .score or .mid file");
    }
    if (song.empty()) throw ImportError(file.string(), "the song is empty");
    if (song.size() > kMaxBlockBytes) {
        throw ImportError(file.string(), "the song takes " + thousands(song.size()) +
                                             " bytes; blockSong holds at most 65,536");
    }
    return song;
}

std::vector<uint8_t> readBank(const Manifest& m, const Importers& im) {
    const auto file = m.resolve(m.bank);
    const std::string ext = lower(file.extension().string());
    std::vector<uint8_t> bank;
    if (ext == ".bnk") {
        bank = readWholeFile(file, kMaxBankFileBytes, "a bank file");
    } else if (ext == ".instruments" || ext == ".txt") {
        bank = im.instruments(file);
    } else {
        throw ImportError(file.string(), "a bank is a .bnk or .instruments file");
    }
    // The check runs on the bank as read, before padding, so the added zeros cannot affect its
    // verdict.
    if (auto p = pack::checkBank(bank)) throw ImportError(file.string(), p->message());
    // The stored bank has a fixed size; a shorter one is filled up with zeros.
    bank.resize(pack::kMaxBankBytes, 0);
    return bank;
}

// What a clip's messages name: its file, or the manifest's entry of a spoken one.
std::string clipName(const Manifest& m, int i) {
    if (!m.clips[i].speech) return m.resolve(m.clips[i].file).string();
    return m.file.string() + ": clips.voiceClip" + std::to_string(i + 1);
}

// Both branches return a voice file that has passed checkClip. A spoken clip is generated from its
// text and has no file, so its errors name the manifest entry instead.
std::vector<uint8_t> readClip(const Manifest& m, int i, const Importers& im) {
    if (const auto& speech = m.clips[i].speech) {
        std::vector<uint8_t> clip =
            im.speech(*speech, m.clips[i].rate_hz, sayLine(*speech), clipName(m, i));
        if (auto p = pack::checkClip(clip, 0, "voice file", nullptr)) {
            throw ImportError(clipName(m, i), p->message());
        }
        return clip;
    }
    const auto file = m.resolve(m.clips[i].file);
    const std::string ext = lower(file.extension().string());
    std::vector<uint8_t> clip;
    if (ext == ".wav") {
        clip = im.wav(file, m.clips[i].rate_hz);
    } else if (ext == ".voc") {
        clip = readWholeFile(file, kMaxVoiceFileBytes, "a voice file");
    } else {
        throw ImportError(file.string(), "a clip is a .wav or .voc file");
    }
    // checkClip reports through end where the voice data stops, which the cut below needs.
    uint32_t end = 0;
    if (auto p = pack::checkClip(clip, 0, "voice file", &end)) {
        throw ImportError(file.string(), p->message());
    }
    clip.resize(end);  // anything after the terminator is never played
    return clip;
}

// Only plain text is given the manifest's attribute.
TextScreen readScreen(const Manifest& m, const Importers& im) {
    const auto file = m.resolve(m.screen);
    const std::string ext = lower(file.extension().string());
    if (ext == ".ans") return im.ansi(file);
    if (ext == ".bin") return im.rawScreen(file);
    if (ext == ".txt") return im.plainText(file, m.screenAttribute);
    throw ImportError(file.string(), "an exit screen is a .ans, .bin or .txt file");
}

}  // namespace

// The converters used in normal operation. The readers above call them through this table, so a
// caller of buildPack can supply others. Pictures, palettes, scoreInstrumentUses and
// importSauceCredits are called directly and are not affected by it.
Importers Importers::standard() {
    Importers im;
    im.score = compileScore;
    im.midi = importMidi;
    im.instruments = compileInstrumentList;
    im.wav = importWavAsVoc;
    im.speech = speakAsVoc;
    im.ansi = packtool::importAnsi;
    im.rawScreen = importRawScreen;
    im.plainText = importPlainText;
    im.exportAnsi = packtool::exportAnsi;
    return im;
}

// A score's instruments that the bank lacks, told by the score's line rather than by an offset in
// the song compiled from it; the song check's own warnings about them are dropped.
std::vector<pack::PackProblem> scoreLinesFor(const Manifest& m, const std::vector<uint8_t>& bank,
                                             std::vector<pack::PackProblem> songWarnings,
                                             std::vector<std::string>& warnings) {
    const auto file = m.resolve(m.song);
    // Other song formats have no score lines to point at, so their warnings go back unchanged.
    if (lower(file.extension().string()) != ".score") return songWarnings;
    // Recognises the song check's warning by its wording. If that sentence changes, this has to
    // change with it, or the offsets will be reported instead of score lines.
    const auto missing = [](const pack::PackProblem& w) {
        return w.rule.find("is not in the pack's bank") != std::string::npos;
    };
    // With nothing missing, the score need not be read a second time.
    if (std::none_of(songWarnings.begin(), songWarnings.end(), missing)) return songWarnings;
    const pack::BankWalk walk = pack::walkBankNames(bank);
    std::set<std::string> told;
    for (const ScoreInstrumentUse& use : scoreInstrumentUses(file)) {
        // Starts as all zeros and takes at most one byte less than its size, so the name keeps a
        // terminating zero even when a long one is cut.
        std::array<uint8_t, pack::kInstrumentNameBytes> name{};
        std::memcpy(name.data(), use.name.data(),
                    std::min<size_t>(use.name.size(), name.size() - 1));
        const bool inBank =
            std::any_of(walk.names.begin(), walk.names.end(), [&](const pack::BankNameEntry& e) {
                return pack::instrumentNamesMatch(name.data(), e.name.data());
            });
        std::string upper = use.name;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (inBank || !told.insert(upper + "@" + std::to_string(use.line)).second) continue;
        warnings.push_back(file.string() + ": line " + std::to_string(use.line) +
                           ": instrument \"" + use.name + "\" is not in the bank " +
                           m.resolve(m.bank).string() +
                           ": the voice keeps the instrument it had, unless a standard.bnk "
                           "beside the show holds it");
    }
    // The lines above now cover these warnings; the song check's other warnings are kept and
    // returned.
    songWarnings.erase(std::remove_if(songWarnings.begin(), songWarnings.end(), missing),
                       songWarnings.end());
    return songWarnings;
}

// The steps depend on their order: pictures before their offsets, bank and song before the song
// check, and the check of the whole pack last. Warnings are appended, so entries already in the
// list remain. When it throws, the unfinished pack is discarded.
pack::ShowPack buildPack(const Manifest& m, std::vector<std::string>& warnings,
                         const Importers& im) {
    pack::ShowPack pack;
    pack.title = m.title;
    ShowLayout& l = pack.stored.layout;

    // The slots, in slot order.
    std::vector<SlotJob> jobs;
    // Index of the first animation job. Later code relies on the animation slots coming last, left
    // before right for each frame, so the left half of frame i is at first_anim + 2 * i.
    size_t first_anim = 0;
    formats::forEachPictureSlot([&](const formats::SlotRef& ref) {
        const formats::SlotGroupInfo& g = *ref.group;
        if (g.group == formats::SlotGroup::anim && ref.entry == 0 && ref.half == 0) {
            first_anim = jobs.size();
        }
        SlotJob job;
        job.name = pack::slotName(ref);
        job.source = &slotSource(m, ref);
        // An animation slot takes the block its frame names, which may be -1; the other slots have
        // a fixed one.
        job.block = g.block == formats::kBlockOfTheFrame ? m.anim[ref.entry].block : g.block;
        job.width = g.width;
        job.height = g.height;
        job.offset = &pack::slotOffset(l, ref);
        job.opaqueSlot = g.coversTheScreen;
        jobs.push_back(std::move(job));
    });
    for (int i = 0; i < kWalkerPoses; ++i) l.walker[i].row = m.walker[i].row;

    // Read every picture once; the palette may have to come from them.
    std::vector<PngImage> images;
    // images[i] belongs to jobs[i] in all the loops that follow.
    images.reserve(jobs.size());
    for (const SlotJob& job : jobs) {
        images.push_back(readPngFile(m.resolve(job.source->file), pack::kMaxImageSide));
    }
    // A picture's own key colour wins over the manifest's. If neither is set, the key stays empty.
    auto transparency = [&](const SlotJob& job) {
        Transparency t;
        t.key = job.source->key ? job.source->key : m.key;
        return t;
    };
    Palette palette{};
    // An empty path means the palette is derived. The colours of all pictures are pooled first, so
    // that one palette serves them all.
    if (m.palette.empty()) {
        std::vector<Rgb> colours;
        for (size_t i = 0; i < jobs.size(); ++i) {
            for (const Rgb& c : pictureColours(images[i], transparency(jobs[i]))) {
                colours.push_back(c);
            }
        }
        palette = paletteFromColours(colours, m.file.string());
    } else {
        palette = readPaletteFile(m.resolve(m.palette));
        forceTextColours(palette, m.resolve(m.palette).string(), warnings);
    }
    std::memcpy(pack.stored.masterPalette, palette.data(), palette.size());

    for (size_t i = 0; i < jobs.size(); ++i) {
        SlotJob& job = jobs[i];
        const std::string file = m.resolve(job.source->file).string();
        const PngImage& image = images[i];
        // A required width or height of 0 accepts any size.
        if ((job.width && image.width != job.width) || (job.height && image.height != job.height)) {
            const std::string need = job.width ? std::to_string(job.width) + " x " +
                                                     std::to_string(job.height) + " pixels"
                                               : std::to_string(job.height) + " rows high";
            throw ImportError(file, std::to_string(image.width) + " x " +
                                        std::to_string(image.height) + " pixels, but " + job.name +
                                        " must be " + need);
        }
        const pack::Bitmap bitmap = mapPicture(image, palette, transparency(job), file, warnings);
        // Only a warning, since the pack can still be built.
        if (job.opaqueSlot) {
            const auto clear = std::count(bitmap.opaque.begin(), bitmap.opaque.end(), 0);
            if (clear > 0) {
                warnings.push_back(file + ": " + std::to_string(clear) + " transparent pixels in " +
                                   job.name +
                                   ", which covers the screen; they show whatever "
                                   "was drawn before");
            }
        }
        job.bytes = pack::encodeRleImage(bitmap);
    }

    // Place the pictures. Animation frames without a named block fill A, then B, then C.
    std::array<BlockBuilder, kBlockCount> blocks;
    // Looking at frame 0 is enough, because parseManifest lets either every frame name a block or
    // none.
    const bool auto_anim = m.anim[0].block < 0;
    int current = blockFramesA;
    for (size_t i = 0; i < jobs.size(); ++i) {
        SlotJob& job = jobs[i];
        // Runs on the left half of each frame and settles both halves together, as the layout has
        // a single block number per frame.
        if (i >= first_anim && auto_anim && (i - first_anim) % 2 == 0) {
            SlotJob& right = jobs[i + 1];
            for (;;) {
                BlockBuilder& b = blocks[current];
                // Equal halves are counted once, which costOf cannot see by itself. With 64,000
                // bytes in the block and two new halves of 1,000 and 800, the sum is 65,800 and
                // the frame moves on; had the left half been stored already, 64,800 would fit.
                uint32_t cost = b.costOf(job) + (right.bytes == job.bytes ? 0 : b.costOf(right));
                if (b.bytes.size() + cost <= kMaxBlockBytes) break;
                if (current == blockFramesC) {
                    uint64_t total = 0;
                    std::vector<const SlotJob*> all;
                    for (int k = blockFramesA; k <= blockFramesC; ++k)
                        total += blocks[k].bytes.size();
                    for (size_t k = first_anim; k < jobs.size(); ++k) {
                        if (k >= i) total += jobs[k].bytes.size();
                        all.push_back(&jobs[k]);
                    }
                    throw ImportError(
                        m.file.string(),
                        overflowMessage("the animation frames (blockFramesA, B and C)", total,
                                        3ull * kMaxBlockBytes, all, m));
                }
                // The search only moves forward: once a frame has gone to the next block, later
                // frames are not tried in the earlier one, even if they would fit.
                ++current;
            }
            job.block = right.block = current;
        }
        *job.offset = static_cast<uint16_t>(blocks[job.block].add(job));
    }
    // Both halves of a frame share a block, so the left job speaks for the pair.
    for (int i = 0; i < kAnimFrames; ++i)
        l.anim[i].block = static_cast<uint8_t>(jobs[first_anim + 2 * i].block);
    // Blocks filled by fixed or named choice are measured only here, after placing. An offset too
    // large for 16 bits can occur only in a block that is over the limit, and that block throws.
    for (int b = blockBackdrop; b < kBlockCount; ++b) {
        if (blocks[b].bytes.size() > kMaxBlockBytes) {
            throw ImportError(m.file.string(),
                              overflowMessage(pack::blockName(b), blocks[b].bytes.size(),
                                              kMaxBlockBytes, blocks[b].jobs, m));
        }
        pack.blocks[b] = std::move(blocks[b].bytes);
    }

    // The clips, back to back, then 10 zero bytes.
    std::vector<uint8_t>& voices = pack.blocks[blockVoices];
    std::array<std::vector<uint8_t>, kVoiceClips> clips;
    for (int i = 0; i < kVoiceClips; ++i) clips[i] = readClip(m, i, im);
    // Starts at 10 for the closing zero bytes, so the limit applies to the block as stored.
    uint64_t voice_bytes = 10;
    for (const auto& c : clips) voice_bytes += c.size();
    // Tested before any offset is stored, because the layout keeps clip offsets in 16 bits.
    if (voice_bytes > kMaxBlockBytes) {
        const uint64_t over = voice_bytes - kMaxBlockBytes;
        std::string text = "the three clips and the 10 closing zero bytes take " +
                           thousands(voice_bytes) + " bytes, " + thousands(over) +
                           " more than the 65,536 of blockVoices; shorten the clips by " +
                           thousands(over) + " samples in all (or store them at a lower rate):";
        for (int i = 0; i < kVoiceClips; ++i) {
            text += "\n  voiceClip" + std::to_string(i + 1) + " (" + clipName(m, i) + ") " +
                    thousands(clips[i].size()) + " bytes";
        }
        throw ImportError(m.file.string(), text);
    }
    // Clips of 20,000, 30,000 and 5,000 bytes start at 0, 20,000 and 50,000, and the block ends up
    // 55,010 bytes long.
    for (int i = 0; i < kVoiceClips; ++i) {
        l.clips[i] = static_cast<uint16_t>(voices.size());
        voices.insert(voices.end(), clips[i].begin(), clips[i].end());
    }
    voices.resize(voices.size() + 10, 0);

    // The bank must be in place first: checkSong takes both blocks, and scoreLinesFor searches the
    // same bank.
    pack.blocks[blockBank] = readBank(m, im);
    pack.blocks[blockSong] = readSong(m, im);
    std::vector<pack::PackProblem> songWarnings;
    if (auto p = pack::checkSong(pack.blocks[blockSong], pack.blocks[blockBank], &songWarnings)) {
        throw ImportError(m.resolve(m.song).string(),
                          p->message() + " (with the bank " + m.resolve(m.bank).string() + ")");
    }
    // This may add score-line warnings itself and hands back those still to be reported.
    songWarnings = scoreLinesFor(m, pack.blocks[blockBank], std::move(songWarnings), warnings);
    for (const pack::PackProblem& w : songWarnings) {
        warnings.push_back(m.resolve(m.song).string() + ": " + w.message());
    }
    const TextScreen screen = readScreen(m, im);
    // The credits the manifest leaves out come from the ANSI screen's SAUCE record.
    pack.author = m.author;
    pack.group = m.group;
    // The screen is opened a second time for its credits only when it is an .ans file and at least
    // one credit is empty. Each empty credit is filled by itself, so those given in the manifest
    // stay.
    if (lower(m.resolve(m.screen).extension().string()) == ".ans" &&
        (pack.title.empty() || pack.author.empty() || pack.group.empty())) {
        const SauceCredits sauce = importSauceCredits(m.resolve(m.screen));
        if (pack.title.empty()) pack.title = sauce.title;
        if (pack.author.empty()) pack.author = sauce.author;
        if (pack.group.empty()) pack.group = sauce.group;
    }
    std::memcpy(pack.stored.exitScreen, screen.data(), screen.size());
    for (int i = 0; i < kSpritePathSteps; ++i) l.spritePath[i] = m.spritePath[i];

    // Looks at the finished pack as a whole, which the checks on single parts above cannot do, so
    // any new step that changes the pack belongs before it.
    if (auto p = pack::checkPack(pack)) {
        throw ImportError(m.file.string(), "the pack fails its check: " + p->message());
    }
    return pack;
}

}  // namespace packtool
