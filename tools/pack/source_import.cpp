// The import stage: each source read into the form its block keeps. Pictures are mapped to the
// pack palette and encoded, clips become voice files, the bank and the song are compiled or
// taken as they are, the exit screen becomes its 4,000 bytes.
#include <algorithm>

#include "build_stages.h"
#include "import_error.h"
#include "pack/bank_check.h"
#include "pack/pack_check.h"
#include "pack/pack_file.h"
#include "pack/picture_slots.h"
#include "picture_import.h"

namespace packtool {
namespace {

using namespace assets;

// Makes one job per picture slot, in the order forEachPictureSlot visits them. The number of jobs
// made so far is also the index into s.pictures, so that list must hold one file per slot in the
// same order; a different order would pair files with the wrong slots.
std::vector<PictureJob> pictureJobs(const Manifest& m, const ShowSources& s, size_t& firstAnim) {
    std::vector<PictureJob> jobs;
    formats::forEachPictureSlot([&](const formats::SlotRef& ref) {
        // Only the first half of frame 0 matches, so firstAnim becomes the index in the job list
        // where the animation pictures begin.
        if (ref.group->group == formats::SlotGroup::anim && ref.entry == 0 && ref.half == 0) {
            firstAnim = jobs.size();
        }
        PictureJob job;
        job.name = pack::slotName(ref);
        job.file = s.pictures[jobs.size()].name();
        job.ref = ref;
        const formats::SlotGroupInfo& g = *ref.group;
        // Slots marked kBlockOfTheFrame have no fixed block: the manifest gives one for each
        // frame, so both halves of a frame land in the same block.
        job.block = g.block == formats::kBlockOfTheFrame ? m.anim[ref.entry].block : g.block;
        jobs.push_back(std::move(job));
    });
    return jobs;
}

Transparency transparencyOf(const Manifest& m, const PictureJob& job) {
    Transparency t;
    const PictureSource& source = slotSource(m, job.ref);
    t.key = source.key ? source.key : m.key;
    return t;
}

// The manifest's palette file, or one derived from the colours of every picture.
Palette showPalette(const Manifest& m, const ShowSources& s, const std::vector<PngImage>& images,
                    const std::vector<PictureJob>& jobs, std::vector<std::string>& warnings) {
    // With a palette file the pictures' colours are not gathered at all; each picture is later
    // mapped to what the file holds after forceTextColours has run on it.
    if (s.palette) {
        Palette palette = paletteFromBytes(s.palette->bytes, s.palette->name());
        forceTextColours(palette, s.palette->name(), warnings);
        return palette;
    }
    // Each picture's colours are appended as they come, so one shared by two pictures is in the
    // list twice.
    std::vector<Rgb> colours;
    for (size_t i = 0; i < jobs.size(); ++i) {
        for (const Rgb& c : pictureColours(images[i], transparencyOf(m, jobs[i]))) {
            colours.push_back(c);
        }
    }
    return paletteFromColours(colours, m.file.string());
}

// Checks the size before mapping, so a picture of the wrong size stops the import before any of
// its pixels are converted. The encoded bytes go into the job, whose file and slot names serve the
// messages.
void encodePicture(const Manifest& m, const PngImage& image, const Palette& palette,
                   PictureJob& job, std::vector<std::string>& warnings) {
    const formats::SlotGroupInfo& g = *job.ref.group;
    // A slot width or height of 0 means that side is free. With width 0 and height 40, a 90 x 40
    // picture passes and a 90 x 41 one is refused with "must be 40 rows high".
    if ((g.width && image.width != g.width) || (g.height && image.height != g.height)) {
        const std::string need =
            g.width ? std::to_string(g.width) + " x " + std::to_string(g.height) + " pixels"
                    : std::to_string(g.height) + " rows high";
        throw ImportError(job.file, std::to_string(image.width) + " x " +
                                        std::to_string(image.height) + " pixels, but " + job.name +
                                        " must be " + need);
    }
    const pack::Bitmap bitmap =
        mapPicture(image, palette, transparencyOf(m, job), job.file, warnings);
    // A slot drawn first over the whole screen: its transparent pixels show old frames.
    if (g.coversTheScreen) {
        const auto clear = std::count(bitmap.opaque.begin(), bitmap.opaque.end(), 0);
        if (clear > 0) {
            warnings.push_back(job.file + ": " + std::to_string(clear) + " transparent pixels in " +
                               job.name +
                               ", which covers the screen; they show whatever "
                               "was drawn before");
        }
    }
    job.bytes = pack::encodeRleImage(bitmap);
}

// Works in two passes, because a derived palette needs the colours of every picture before the
// first can be mapped. The jobs, the decoded images and s.pictures share one index throughout, so
// none of them may be sorted or filtered between the passes.
void importPictures(const Manifest& m, const ShowSources& s, ImportedShow& show,
                    std::vector<std::string>& warnings) {
    show.pictures = pictureJobs(m, s, show.firstAnim);
    std::vector<PngImage> images;
    images.reserve(s.pictures.size());
    for (const SourceFile& file : s.pictures) {
        images.push_back(readPngBytes(file.bytes, file.name(), pack::kMaxImageSide));
    }
    show.palette = showPalette(m, s, images, show.pictures, warnings);
    for (size_t i = 0; i < show.pictures.size(); ++i) {
        encodePicture(m, images[i], show.palette, show.pictures[i], warnings);
    }
}

// A clip as a voice file: spoken from the manifest's text, converted from a WAV, or a voice file
// taken as it is up to its terminator (anything after it is never played).
std::vector<uint8_t> importClip(const Manifest& m, int i, const std::optional<SourceFile>& file,
                                const std::string& name, const Importers& im) {
    // Speech text takes precedence: when it is set, `file` is not looked at and may be empty. The
    // result is still checked like a voice file, but kept at its full length.
    if (const auto& speech = m.clips[i].speech) {
        std::vector<uint8_t> clip = im.speech(*speech, m.clips[i].rate_hz, sayLine(*speech), name);
        if (auto p = pack::checkClip(clip, 0, "voice file", nullptr)) {
            throw ImportError(name, p->message());
        }
        return clip;
    }
    // Without speech text `file` must hold a value, as it is dereferenced here. Any extension
    // other than .wav is taken as a voice file, and the check below decides whether it is one.
    std::vector<uint8_t> clip =
        file->ext == ".wav" ? im.wav(file->bytes, m.clips[i].rate_hz, name) : file->bytes;
    uint32_t end = 0;
    if (auto p = pack::checkClip(clip, 0, "voice file", &end))
        throw ImportError(name, p->message());
    // `end` is the offset just past the terminator, set by checkClip: a 1,000-byte file whose
    // terminator ends at 900 keeps 900 bytes.
    clip.resize(end);
    return clip;
}

std::vector<uint8_t> importBank(const SourceFile& file, const Importers& im) {
    std::vector<uint8_t> bank =
        file.ext == ".bnk" ? file.bytes : im.instruments(file.bytes, file.name());
    // The check sees the bank at its real length. Padding first would let the added zeros count as
    // bank data; afterwards they only bring the block to its fixed size, kMaxBankBytes.
    if (auto p = pack::checkBank(bank)) throw ImportError(file.name(), p->message());
    bank.resize(pack::kMaxBankBytes, 0);
    return bank;
}

// Any extension other than .rol and .score is read as MIDI. The empty and size checks come after
// conversion, so they measure the bytes that go into the block, not the source file.
std::vector<uint8_t> importSong(const SourceFile& file, const Importers& im) {
    std::vector<uint8_t> song = file.ext == ".rol"     ? file.bytes
                                : file.ext == ".score" ? im.score(file.bytes, file.name())
                                                       : im.midi(file.bytes, file.name());
    if (song.empty()) throw ImportError(file.name(), "the song is empty");
    // A song of exactly kMaxBlockBytes still fits; one byte more is refused.
    if (song.size() > kMaxBlockBytes) {
        throw ImportError(file.name(), "the song takes " + pack::withThousands(song.size()) +
                                           " bytes; blockSong holds at most 65,536");
    }
    return song;
}

// What of ANSI art the 80 x 25 screen cannot show, told rather than cut without a word.
void warnAnsiCuts(const SourceFile& file, std::vector<std::string>& warnings) {
    // Only counts and warns; the conversion happens in importScreen. Art that is both too wide and
    // too long gets two warnings.
    const AnsiCuts cuts = ansiCuts(file.bytes);
    const std::string where = file.name() + ": the exit screen: ";
    if (cuts.cellsRight) {
        warnings.push_back(where + std::to_string(cuts.cellsRight) +
                           " characters right of column 80 (the art's SAUCE record says it "
                           "is wider) are dropped");
    }
    if (cuts.rowsBelow) {
        warnings.push_back(where + std::to_string(cuts.rowsBelow) +
                           " rows past the 25th are dropped (and the DOS prompt takes row 24, "
                           "so 23 rows stay on the screen)");
    }
}

// The exit screen, and the credits the manifest leaves out from its SAUCE record.
void importScreen(const Manifest& m, const SourceFile& file, const Importers& im,
                  ImportedShow& show, std::vector<std::string>& warnings) {
    if (file.ext == ".ans") warnAnsiCuts(file, warnings);
    // Any other extension counts as plain text, the only form that needs the manifest's
    // screenAttribute.
    show.screen = file.ext == ".ans"   ? im.ansi(file.bytes)
                  : file.ext == ".bin" ? im.rawScreen(file.bytes, file.name())
                                       : im.plainText(file.bytes, m.screenAttribute, file.name());
    show.title = m.title;
    show.author = m.author;
    show.group = m.group;
    // Each credit is filled on its own, and only where the manifest's is empty: with a title but
    // no author there, the title stays and the author comes from the SAUCE record. Other screen
    // formats leave empty credits empty.
    if (file.ext == ".ans" && (show.title.empty() || show.author.empty() || show.group.empty())) {
        const SauceCredits sauce = sauceCredits(file.bytes);
        if (show.title.empty()) show.title = sauce.title;
        if (show.author.empty()) show.author = sauce.author;
        if (show.group.empty()) show.group = sauce.group;
    }
}

}  // namespace

// Runs the stages in a fixed order, so warnings come out as pictures first and exit screen last.
// The first ImportError ends the whole import, and no partly filled show is returned.
ImportedShow importSources(const Manifest& m, const ShowSources& s, const Importers& im,
                           std::vector<std::string>& warnings) {
    ImportedShow show;
    importPictures(m, s, show, warnings);
    for (int i = 0; i < kVoiceClips; ++i) {
        // A clip without a file is named by its manifest entry, so that errors can still point
        // somewhere: i = 2 gives the manifest's path followed by ": clips.voiceClip3". The name
        // must be set before importClip, which uses it in its messages.
        show.clipNames[i] = s.clips[i]
                                ? s.clips[i]->name()
                                : m.file.string() + ": clips.voiceClip" + std::to_string(i + 1);
        show.clips[i] = importClip(m, i, s.clips[i], show.clipNames[i], im);
    }
    show.bank = importBank(s.bank, im);
    show.song = importSong(s.song, im);
    importScreen(m, s.screen, im, show, warnings);
    return show;
}

}  // namespace packtool
