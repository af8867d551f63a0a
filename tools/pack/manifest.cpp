/*
 * Turns the TOML text of a show's manifest into a Manifest, and writes a Manifest back out in the
 * same layout. Reading checks the text's bounds, parses it into one toml::table, then hands that
 * table to a function for each section. These take their values through Parser, whose checks throw
 * ImportError with the file and key path, so a Manifest comes back only when all of them passed.
 * Writing appends the sections to a single string in a fixed order. A key added to one direction
 * needs its counterpart in the other, and in the list of allowed keys.
 */
#include "manifest.h"

#include <toml++/toml.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <vector>

#include "import_error.h"
#include "importers/read_bytes.h"
#include "input_limits.h"
#include "manifest_bounds.h"
#include "pack/voc.h"
#include "png_io.h"

namespace packtool {
namespace {

using assets::kAnimFrames;

// The edits (insertions, deletions, changes, case aside) that make `a` of `b`.
size_t editDistance(const std::string& a, const std::string& b) {
    // One row of the edit distance table is enough. It starts as the cost of building each prefix
    // of b from nothing, so row[j] is j.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            // At this point row[j] still belongs to the previous letter of a, row[j - 1] is
            // already updated, and diagonal keeps the old row[j - 1]. They stand for a deletion,
            // an insertion and a change, in that order.
            const size_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = row[j];
            row[j] = next;
        }
    }
    return row[b.size()];
}

// The allowed key within two edits of `key` (and not all of it changed), the nearest; none when
// there is no such key.
const char* nearestKey(const std::string& key, std::initializer_list<const char*> allowed) {
    const char* best = nullptr;
    size_t bestDistance = 3;
    for (const char* a : allowed) {
        const size_t d = editDistance(key, a);
        // "fiel" is two changes from "file" and gets the suggestion; "xy" is also two edits from
        // "key", but that is its whole length, so it gets none. On a tie the key listed first
        // wins.
        if (d < bestDistance && d < key.size()) best = a, bestDistance = d;
    }
    return best;
}

// Typed access to TOML nodes with uniform errors. It holds only the file name; the nodes belong to
// the caller's table, and the references that table() and array() return are good only while that
// table lives.
class Parser {
  public:
    explicit Parser(const std::filesystem::path& file) : file_(file.string()) {}

    // Does not return, so the checks below can use a node straight after testing it, without an
    // else branch.
    [[noreturn]] void fail(const std::string& where, const std::string& problem) const {
        throw ImportError(file_, where + ": " + problem);
    }

    // Refuses keys other than `allowed`, so that a misspelt key is not silently ignored, and
    // names the allowed key it is likely a misspelling of.
    void onlyKeys(const toml::table& t, const std::string& where,
                  std::initializer_list<const char*> allowed) const {
        for (const auto& [key, node] : t) {
            bool ok = false;
            for (const char* a : allowed) ok = ok || key.str() == a;
            if (ok) continue;
            const std::string name(key.str());
            const char* near = nearestKey(name, allowed);
            // An empty where means the top level of the manifest, whose keys are named without a
            // leading dot.
            fail(where.empty() ? name : where + "." + name,
                 near ? "unknown key; did you mean \"" + std::string(near) + "\"?" : "unknown key");
        }
    }

    // Here where is a prefix put directly before key, so a nested caller would have to include the
    // dot. The other readers take the complete path of the value.
    const toml::table& table(const toml::table& t, const char* key,
                             const std::string& where) const {
        const toml::node* n = t.get(key);
        if (!n) fail(where + key, "missing");
        if (!n->is_table()) fail(where + key, "must be a table");
        return *n->as_table();
    }

    std::string string(const toml::node* n, const std::string& where) const {
        if (!n) fail(where, "missing");
        if (!n->is_string()) fail(where, "must be a string");
        return n->as_string()->get();
    }

    // Both limits are inclusive. A number written with a decimal point, such as 3.0, is a TOML
    // float and is refused. Callers narrow the result to smaller types, so lo and hi must fit the
    // type they cast to.
    int64_t integer(const toml::node* n, const std::string& where, int64_t lo, int64_t hi) const {
        if (!n) fail(where, "missing");
        if (!n->is_integer()) fail(where, "must be a whole number");
        const int64_t v = n->as_integer()->get();
        if (v < lo || v > hi) {
            fail(where, std::to_string(v) + " is outside " + std::to_string(lo) + " to " +
                            std::to_string(hi));
        }
        return v;
    }

    Rgb colour(const toml::node* n, const std::string& where) const {
        const std::string s = string(n, where);
        unsigned r, g, b;
        char tail;
        // The %c has to find nothing: "#12345g" has the right length, but its last pair stops at 5
        // and the g is read into tail, making the count 4 instead of 3.
        if (s.size() != 7 || std::sscanf(s.c_str(), "#%2x%2x%2x%c", &r, &g, &b, &tail) != 3) {
            fail(where, "\"" + s + "\" is not a colour of the form \"#RRGGBB\"");
        }
        return {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
    }

    // Takes a plain string for the file, or a table when the picture has a key colour of its own.
    // Without one, p.key stays unset.
    PictureSource picture(const toml::node* n, const std::string& where) const {
        PictureSource p;
        if (n && n->is_table()) {
            const toml::table& t = *n->as_table();
            onlyKeys(t, where, {"file", "key"});
            p.file = string(t.get("file"), where + ".file");
            if (t.get("key")) p.key = colour(t.get("key"), where + ".key");
        } else {
            // A missing node lands here too, and string() reports it as missing.
            p.file = string(n, where);
        }
        return p;
    }

    // Demands exactly count entries. Callers rely on this when they index up to count without
    // checking the node for null.
    const toml::array& array(const toml::node* n, const std::string& where, size_t count) const {
        if (!n) fail(where, "missing");
        if (!n->is_array()) fail(where, "must be a list");
        const toml::array& a = *n->as_array();
        if (a.size() != count) {
            fail(where, "holds " + std::to_string(a.size()) + " entries; it needs " +
                            std::to_string(count));
        }
        return a;
    }

    // The list's required length comes from the size of the destination array, so the two cannot
    // drift apart.
    template <size_t N>
    void pictures(const toml::table& t, const char* key, std::array<PictureSource, N>& out) const {
        const std::string where = std::string("pictures.") + key;
        const toml::array& a = array(t.get(key), where, N);
        for (size_t i = 0; i < N; ++i)
            out[i] = picture(a.get(i), where + "[" + std::to_string(i) + "]");
    }

  private:
    std::string file_;
};

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        // TOML takes no control character raw in a string (DEL included).
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04X", c);
            out += esc;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Gives the quoted form that Parser::colour reads back, such as "#FF8000" with its quotes: nine
// characters and the terminator, well within the buffer.
std::string colourText(const Rgb& c) {
    char text[16];
    std::snprintf(text, sizeof text, "\"#%02X%02X%02X\"", c[0], c[1], c[2]);
    return text;
}

// Writes whichever of the two forms Parser::picture accepts is the shorter. generic_string uses
// forward slashes on each platform, so the manifest can move between systems and needs no escaped
// separators.
std::string pictureText(const PictureSource& p) {
    if (!p.key) return quoted(p.file.generic_string());
    return "{ file = " + quoted(p.file.generic_string()) + ", key = " + colourText(*p.key) + " }";
}

}  // namespace

namespace {

void parseCredits(const Parser& p, const toml::table& root, Manifest& m) {
    // Pairs each key with a pointer to its field, so the three optional texts share one check. A
    // missing key gives an empty text, and the limit counts bytes, not characters.
    for (auto [key, field] : {std::pair{"title", &m.title}, std::pair{"author", &m.author},
                              std::pair{"group", &m.group}}) {
        *field = root.get(key) ? p.string(root.get(key), key) : "";
        if (field->size() > 255) p.fail(key, "longer than 255 bytes");
    }
    const std::string palette = p.string(root.get("palette"), "palette");
    // The word "derive" leaves m.palette empty, and head() turns an empty palette back into that
    // word.
    if (palette != "derive") m.palette = palette;
    if (root.get("key")) m.key = p.colour(root.get("key"), "key");
}

void parseMusicAndScreen(const Parser& p, const toml::table& root, Manifest& m) {
    const toml::table& music = p.table(root, "music", "");
    p.onlyKeys(music, "music", {"song", "bank"});
    m.song = p.string(music.get("song"), "music.song");
    m.bank = p.string(music.get("bank"), "music.bank");

    const toml::table& screen = p.table(root, "screen", "");
    p.onlyKeys(screen, "screen", {"file", "attribute"});
    m.screen = p.string(screen.get("file"), "screen.file");
    // Without the key, screenAttribute keeps the default it has in Manifest.
    if (screen.get("attribute")) {
        m.screenAttribute =
            static_cast<uint8_t>(p.integer(screen.get("attribute"), "screen.attribute", 0, 255));
    }
}

// Called only when the clip has a say key. Voice, pitch and speed are optional and keep the
// defaults of SpeechSource when absent.
SpeechSource parseSpeech(const Parser& p, const toml::table& t, const std::string& where) {
    if (t.get("file")) p.fail(where, "give either file or say, not both");
    SpeechSource s;
    s.say = p.string(t.get("say"), where + ".say");
    if (s.say.empty()) p.fail(where + ".say", "is empty: there is nothing to speak");
    if (s.say.size() > 1000) p.fail(where + ".say", "longer than 1,000 bytes");
    if (t.get("voice")) s.voice = p.string(t.get("voice"), where + ".voice");
    if (t.get("pitch")) s.pitch = int(p.integer(t.get("pitch"), where + ".pitch", 0, 100));
    if (t.get("speed")) s.speed = int(p.integer(t.get("speed"), where + ".speed", 80, 450));
    return s;
}

ClipSource parseClip(const Parser& p, const toml::table& clips, const std::string& key) {
    const std::string where = "clips." + key;
    const toml::node* n = clips.get(key);
    if (!n) p.fail(where, "missing");
    if (!n->is_table()) p.fail(where, "must be a table { file = ..., rate_hz = ... }");
    const toml::table& t = *n->as_table();
    p.onlyKeys(t, where, {"file", "rate_hz", "say", "voice", "pitch", "speed"});
    ClipSource clip;
    // The presence of say decides the kind of clip: speech is set for a spoken one, file for a
    // recorded one, never both.
    if (t.get("say")) {
        clip.speech = parseSpeech(p, t, where);
    } else {
        // onlyKeys has to allow these names for spoken clips, so for a file they are refused here;
        // otherwise they would be ignored without a word.
        for (const char* k : {"voice", "pitch", "speed"}) {
            if (t.get(k)) p.fail(where + "." + k, "belongs to a clip spoken with say");
        }
        clip.file = p.string(t.get("file"), where + ".file");
    }
    if (t.get("rate_hz")) {
        // The wide range first turns away negative and huge numbers. A plausible but unplayable
        // rate then gets the message below, which names the range in Hz.
        const int64_t rate = p.integer(t.get("rate_hz"), where + ".rate_hz", 0, 1 << 30);
        if (rate < pack::kMinVoiceRate_hz || rate > pack::kMaxVoiceRate_hz) {
            p.fail(where + ".rate_hz", std::to_string(rate) + " Hz is outside the " +
                                           pack::voiceRateRange() + " the card plays");
        }
        clip.rate_hz = static_cast<uint32_t>(rate);
    } else if (clip.speech || clip.file.extension() != ".voc") {
        // Only a .voc file may leave the rate out; rate_hz then keeps its default. Speech and
        // other sound files are converted, so they must say at which rate.
        p.fail(where + ".rate_hz", "missing (the sample rate to store the clip at)");
    }
    return clip;
}

void parseClips(const Parser& p, const toml::table& root, Manifest& m) {
    const toml::table& clips = p.table(root, "clips", "");
    p.onlyKeys(clips, "clips", {"voiceClip1", "voiceClip2", "voiceClip3"});
    for (int i = 0; i < assets::kVoiceClips; ++i) {
        // Keys count from 1 and the array from 0: voiceClip1 fills clips[0].
        m.clips[i] = parseClip(p, clips, "voiceClip" + std::to_string(i + 1));
    }
}

// The entry `i` of the list `key` as a table with only `allowed` keys.
const toml::table& entryTable(const Parser& p, const toml::array& a, const std::string& key, int i,
                              const char* shape, std::initializer_list<const char*> allowed) {
    const std::string where = key + "[" + std::to_string(i) + "]";
    // Needs no null test as long as a has passed Parser::array with a count above i, as in the
    // callers below.
    const toml::node* n = a.get(i);
    if (!n->is_table()) p.fail(where, std::string("must be a table ") + shape);
    p.onlyKeys(*n->as_table(), where, allowed);
    return *n->as_table();
}

// A walker pose holds its row beside file and key in one table, so the picture is read here field
// by field instead of through Parser::picture.
void parseWalker(const Parser& p, const toml::table& pics, Manifest& m) {
    const toml::array& a = p.array(pics.get("walker"), "pictures.walker", assets::kWalkerPoses);
    for (int i = 0; i < assets::kWalkerPoses; ++i) {
        const std::string where = "pictures.walker[" + std::to_string(i) + "]";
        const toml::table& t = entryTable(p, a, "pictures.walker", i, "{ file = ..., row = ... }",
                                          {"file", "key", "row"});
        m.walker[i].picture.file = p.string(t.get("file"), where + ".file");
        if (t.get("key")) m.walker[i].picture.key = p.colour(t.get("key"), where + ".key");
        // The range -1024 to 1024 makes the cast to int16_t lossless.
        m.walker[i].row =
            static_cast<int16_t>(p.integer(t.get("row"), where + ".row", -1024, 1024));
    }
}

void parseSprites(const Parser& p, const toml::table& pics, Manifest& m) {
    const toml::array& a = p.array(pics.get("sprites"), "pictures.sprites", assets::kSpritePairs);
    for (int i = 0; i < assets::kSpritePairs; ++i) {
        const std::string where = "pictures.sprites[" + std::to_string(i) + "]";
        const toml::table& t = entryTable(p, a, "pictures.sprites", i,
                                          "{ left = ..., right = ... }", {"left", "right"});
        m.sprites[i].left = p.picture(t.get("left"), where + ".left");
        m.sprites[i].right = p.picture(t.get("right"), where + ".right");
    }
}

void parseAnim(const Parser& p, const toml::table& pics, Manifest& m) {
    const toml::array& a = p.array(pics.get("anim"), "pictures.anim", kAnimFrames);
    // Counts the frames that name a block, so a half-labelled list can be told from one that
    // leaves them all out.
    int named = 0;
    for (int i = 0; i < kAnimFrames; ++i) {
        const std::string where = "pictures.anim[" + std::to_string(i) + "]";
        const toml::table& t = entryTable(p, a, "pictures.anim", i, "{ left = ..., right = ... }",
                                          {"left", "right", "block"});
        m.anim[i].left = p.picture(t.get("left"), where + ".left");
        m.anim[i].right = p.picture(t.get("right"), where + ".right");
        if (t.get("block")) {
            const std::string b = p.string(t.get("block"), where + ".block");
            if (b != "A" && b != "B" && b != "C")
                p.fail(where + ".block", "must be \"A\", \"B\" or \"C\"");
            // "B" gives blockFramesA + 1, which depends on the three frame blocks having
            // consecutive numbers. The test above is what keeps b[0] within A to C.
            m.anim[i].block = assets::blockFramesA + (b[0] - 'A');
            ++named;
        }
    }
    // With no names at all, each frame keeps the default block of AnimSource.
    if (named != 0 && named != kAnimFrames) {
        p.fail("pictures.anim", "either every frame names its block or none does");
    }
}

void parsePictures(const Parser& p, const toml::table& root, Manifest& m) {
    const toml::table& pics = p.table(root, "pictures", "");
    p.onlyKeys(
        pics, "pictures",
        {"backdrop", "talker", "walker", "sprites", "closing_base", "strip_a", "strip_b", "anim"});
    p.pictures(pics, "backdrop", m.backdrop);
    p.pictures(pics, "talker", m.talker);
    p.pictures(pics, "strip_a", m.stripA);
    p.pictures(pics, "strip_b", m.stripB);
    m.closingBase = p.picture(pics.get("closing_base"), "pictures.closing_base");
    parseWalker(p, pics, m);
    parseSprites(p, pics, m);
    parseAnim(p, pics, m);
}

// Without a path of its own the show's standard path is used.
void parseSpritePath(const Parser& p, const toml::table& root, Manifest& m) {
    static const assets::PathPoint kStandardPath[assets::kSpritePathSteps] = {
        {11, -165}, {107, -118}, {101, -88}, {89, -43}, {82, -11}, {72, 8},   {53, -10}, {44, -30},
        {20, -49},  {26, -20},   {-27, 3},   {-28, 19}, {-29, 31}, {-30, 41}, {-30, 53}, {-32, 42},
        {-34, 33},  {-31, 25},   {-30, 29},  {-30, 65}, {-33, 66}, {-33, 66}, {-33, 66}, {-33, 66},
        {-33, 66},  {-33, 66},   {-33, 66},  {-33, 66}, {-33, 66}, {-33, 66}};
    // The standard path goes in first, so the early return leaves a complete one. A path in the
    // manifest must give all the steps, so the two are never mixed.
    std::copy(std::begin(kStandardPath), std::end(kStandardPath), m.spritePath.begin());
    if (!root.get("sprite_path")) return;
    const toml::table& path = p.table(root, "sprite_path", "");
    p.onlyKeys(path, "sprite_path", {"steps"});
    const toml::array& steps =
        p.array(path.get("steps"), "sprite_path.steps", assets::kSpritePathSteps);
    for (int i = 0; i < assets::kSpritePathSteps; ++i) {
        const std::string where = "sprite_path.steps[" + std::to_string(i) + "]";
        // Each step is a list of exactly two numbers, x then y. An error names the step and the
        // coordinate, such as sprite_path.steps[3][1].
        const toml::array& xy = p.array(steps.get(i), where, 2);
        m.spritePath[i].x = static_cast<int16_t>(p.integer(xy.get(0), where + "[0]", -1024, 1024));
        m.spritePath[i].y = static_cast<int16_t>(p.integer(xy.get(1), where + "[1]", -1024, 1024));
    }
}

}  // namespace

Manifest parseManifest(const std::string& text, const std::filesystem::path& file) {
    Parser p(file);
    // Has to come before toml::parse, so that text out of bounds never reaches the parser.
    if (auto problem = manifestOutOfBounds(text)) throw ImportError(file.string(), *problem);
    toml::table root;
    try {
        root = toml::parse(text, file.string());
    } catch (const toml::parse_error& e) {
        // The library's exception becomes an ImportError, so callers handle bad syntax and bad
        // values alike.
        throw ImportError(file.string(), "line " + std::to_string(e.source().begin.line) + ": " +
                                             std::string(e.description()));
    }
    Manifest m;
    m.file = file;
    // Unknown top-level keys are refused before any section is read, so a misspelt section name is
    // reported as such and not as a missing section.
    p.onlyKeys(root, "",
               {"title", "author", "group", "palette", "key", "music", "screen", "clips",
                "pictures", "sprite_path"});
    parseCredits(p, root, m);
    parseMusicAndScreen(p, root, m);
    parseClips(p, root, m);
    parsePictures(p, root, m);
    parseSpritePath(p, root, m);
    return m;
}

// The byte limit is enforced while reading. The path is kept in the result as well as used in
// messages.
Manifest readManifest(const std::filesystem::path& file) {
    const std::vector<uint8_t> bytes = readBytes(file, kMaxManifestBytes, "a manifest");
    return parseManifest(std::string(bytes.begin(), bytes.end()), file);
}

// Writes all four values, defaults included, in the order and under the names parseSpeech reads.
// There are no braces around them, so the caller can place them in a table and add more keys.
std::string sayLine(const SpeechSource& s) {
    return "say = " + quoted(s.say) + ", voice = " + quoted(s.voice) +
           ", pitch = " + std::to_string(s.pitch) + ", speed = " + std::to_string(s.speed);
}

namespace {

// The manifest's text, a line at a time.
struct ManifestWriter {
    std::string out;
    void line(const std::string& s) { out += s + "\n"; }
    // Takes any range of PictureSource, so arrays of different lengths share it. TOML allows the
    // comma after the last entry.
    void list(const std::string& key, const auto& pics) {
        line(key + " = [");
        for (const PictureSource& pic : pics) line("  " + pictureText(pic) + ",");
        line("]");
    }
    void head(const Manifest& m);
    void clips(const Manifest& m);
    void pictures(const Manifest& m);
    void spritePath(const Manifest& m);
};

void ManifestWriter::head(const Manifest& m) {
    line("# A dialtone show pack. Build it with: dialtone-pack build <this folder> -o show.pack");
    line("# File names are relative to this folder.");
    // The top-level keys must come before the [music] line, since TOML counts each key after a
    // table header as part of that table.
    line("title = " + quoted(m.title));
    // Author and group are left out when empty, which reads back as the same empty text.
    if (!m.author.empty()) line("author = " + quoted(m.author));
    if (!m.group.empty()) line("group = " + quoted(m.group));
    line("palette = " + quoted(m.palette.empty() ? "derive" : m.palette.generic_string()));
    if (m.key) line("key = " + colourText(*m.key));
    line("");
    line("[music]");
    line("song = " + quoted(m.song.generic_string()));
    line("bank = " + quoted(m.bank.generic_string()));
    line("");
    line("[screen]");
    line("file = " + quoted(m.screen.generic_string()));
    line("attribute = " + std::to_string(m.screenAttribute));
    line("");
}

void ManifestWriter::clips(const Manifest& m) {
    line("[clips]");
    for (int i = 0; i < assets::kVoiceClips; ++i) {
        const ClipSource& c = m.clips[i];
        if (!c.comment.empty()) line("# " + c.comment);
        std::string entry =
            "voiceClip" + std::to_string(i + 1) + " = { " +
            (c.speech ? sayLine(*c.speech) : "file = " + quoted(c.file.generic_string()));
        // A rate of 0 means that none was given, and writing it would make parseClip refuse the
        // clip as out of range.
        if (m.clips[i].rate_hz) entry += ", rate_hz = " + std::to_string(m.clips[i].rate_hz);
        line(entry + " }");
    }
    line("");
}

void ManifestWriter::pictures(const Manifest& m) {
    line("[pictures]");
    list("backdrop", m.backdrop);
    list("talker", m.talker);
    line("walker = [");
    for (const WalkerSource& w : m.walker) {
        // Written out by hand because row sits in the same table as file and key; pictureText
        // would close the table before it.
        std::string entry = "  { file = " + quoted(w.picture.file.generic_string());
        if (w.picture.key) entry += ", key = " + colourText(*w.picture.key);
        line(entry + ", row = " + std::to_string(w.row) + " },");
    }
    line("]");
    line("sprites = [");
    for (const SpriteSource& s : m.sprites) {
        line("  { left = " + pictureText(s.left) + ", right = " + pictureText(s.right) + " },");
    }
    line("]");
    line("closing_base = " + pictureText(m.closingBase));
    list("strip_a", m.stripA);
    list("strip_b", m.stripB);
    line("anim = [");
    for (const AnimSource& a : m.anim) {
        std::string entry =
            "  { left = " + pictureText(a.left) + ", right = " + pictureText(a.right);
        // A negative block means the frame names none. Otherwise the letter is the reverse of the
        // sum in parseAnim: blockFramesA + 2 gives 'A' + 2, which is "C".
        if (a.block >= 0)
            entry += ", block = \"" +
                     std::string(1, static_cast<char>('A' + a.block - assets::blockFramesA)) + "\"";
        line(entry + " },");
    }
    line("]");
    line("");
}

// Writes the steps even when they equal the standard path, so the text does not depend on that
// default.
void ManifestWriter::spritePath(const Manifest& m) {
    line("[sprite_path]");
    line("steps = [");
    for (const auto& s : m.spritePath) {
        line("  [" + std::to_string(s.x) + ", " + std::to_string(s.y) + "],");
    }
    line("]");
}

}  // namespace

// head has to come first because it starts with the keys that belong to no table; the other
// sections open with their own headers.
std::string manifestText(const Manifest& m) {
    ManifestWriter w;
    w.head(m);
    w.clips(m);
    w.pictures(m);
    w.spritePath(m);
    return w.out;
}

// Returns a reference into m, so a caller can change the source in place and must keep m alive.
// The lambda is needed because a walker entry wraps its picture together with a row.
PictureSource& slotSource(Manifest& m, const formats::SlotRef& slot) {
    return formats::slotEntry(
        m, slot, [](WalkerSource& walker) -> PictureSource& { return walker.picture; });
}

// Borrows the lookup above so that the slot mapping exists once. The cast serves only to call it,
// and the result is const again.
const PictureSource& slotSource(const Manifest& m, const formats::SlotRef& slot) {
    return slotSource(const_cast<Manifest&>(m), slot);
}

}  // namespace packtool
