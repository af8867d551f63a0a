// The text score (docs/score-format.md) compiled to a ROL song: a header of settings, patterns,
// and per voice a sequence of notes, rests, drum hits, ties, bar checks, instrument changes,
// repeats and pattern plays, expanded voice by voice into note and instrument tracks.
#include <cctype>
#include <string>
#include <vector>

#include "import_error.h"
#include "importers/music_import.h"
#include "importers/music_rol_writer.h"
#include "importers/music_sources.h"
#include "importers/read_bytes.h"
#include "input_limits.h"

namespace packtool {

namespace {

constexpr int kMaxNesting = 64;
constexpr long kMaxExpansionSteps = 4'000'000;
constexpr int kLowestNote = 12;    // C0
constexpr int kHighestNote = 107;  // B7

struct Token {
    std::string text;
    int line = 0;
};

// A "#" begins a comment where a word could begin; inside a word it is a sharp (G#4).
std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    int line = 1;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '{' || c == '}' || c == '|') {
            tokens.push_back({std::string(1, c), line});
            ++i;
        } else {
            size_t j = i;
            while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])) &&
                   text[j] != '{' && text[j] != '}' && text[j] != '|') {
                ++j;
            }
            tokens.push_back({std::string(text.substr(i, j - i)), line});
            i = j;
        }
    }
    return tokens;
}

struct Item {
    enum Kind { Notes, Rest, Hit, Tie, Bar, Instrument, HitPitch, Repeat, Play } kind = Rest;
    int line = 0;
    std::vector<int> pitches;  // Notes: one per voice of the block; HitPitch: one
    int ticks = 0;             // Notes, Rest, Hit, Tie
    std::string name;          // Instrument
    int count = 0;             // Repeat
    int pattern = -1;          // Play
    int transpose = 0;         // Play
    std::vector<Item> body;    // Repeat
};

struct Pattern {
    std::string name;
    std::vector<Item> body;
};

struct VoiceBlock {
    std::vector<int> voices;  // 1-11
    std::vector<Item> body;
    int line = 0;
};

struct Score {
    uint8_t mode = 0;
    int ticksPerBeat = 8;
    int beatsPerBar = 4;
    std::vector<Pattern> patterns;
    std::vector<VoiceBlock> blocks;
};

class Parser {
  public:
    Parser(std::vector<Token> tokens, const std::string& file)
        : tokens_(std::move(tokens)), file_(file) {}

    Score parse() {
        while (pos_ < tokens_.size()) statement();
        return std::move(score_);
    }

  private:
    [[noreturn]] void fail(int line, const std::string& what) const {
        throw ImportError(file_, "line " + std::to_string(line) + ": " + what);
    }

    const Token& next(const char* expected) {
        if (pos_ >= tokens_.size()) {
            fail(tokens_.empty() ? 1 : tokens_.back().line,
                 std::string("the score ends where ") + expected + " was expected");
        }
        return tokens_[pos_++];
    }

    int integer(const Token& t, int lo, int hi, const char* what) const {
        if (t.text.empty() || t.text.size() > 6) fail(t.line, std::string(what) + " expected");
        int v = 0;
        for (char c : t.text) {
            if (!std::isdigit(static_cast<unsigned char>(c))) {
                fail(t.line, std::string(what) + " expected, not \"" + t.text + "\"");
            }
            v = v * 10 + (c - '0');
        }
        if (v < lo || v > hi) {
            fail(t.line, std::string(what) + " " + t.text + " is outside " + std::to_string(lo) +
                             " to " + std::to_string(hi));
        }
        return v;
    }

    void statement() {
        const Token& t = next("a statement");
        if (t.text == "mode" || t.text == "ticks-per-beat" || t.text == "beats-per-bar") {
            if (!score_.patterns.empty() || !score_.blocks.empty()) {
                fail(t.line, "\"" + t.text + "\" must come before the first pattern or voice");
            }
            const Token& v = next("a value");
            if (t.text == "mode") {
                if (v.text == "percussion") {
                    score_.mode = 0;
                } else if (v.text == "melodic") {
                    score_.mode = 1;
                } else {
                    fail(v.line, "mode is percussion or melodic, not \"" + v.text + "\"");
                }
            } else if (t.text == "ticks-per-beat") {
                score_.ticksPerBeat = integer(v, 1, 96, "ticks per beat");
            } else {
                score_.beatsPerBar = integer(v, 1, 16, "beats per bar");
            }
        } else if (t.text == "pattern") {
            const Token& name = next("a pattern name");
            if (findPattern(name.text) >= 0) fail(name.line, "pattern " + name.text + " exists");
            for (char c : name.text) {
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
                    fail(name.line,
                         "a pattern name is letters, digits and _, not \"" + name.text + "\"");
                }
            }
            Pattern p{name.text, {}};
            p.body = block(0);
            score_.patterns.push_back(std::move(p));
        } else if (t.text == "voice" || t.text == "voices") {
            VoiceBlock b;
            b.line = t.line;
            while (pos_ < tokens_.size() && tokens_[pos_].text != "{") {
                const Token& v = next("a voice");
                const int voice = voiceNumber(v);
                for (int other : b.voices)
                    if (other == voice) fail(v.line, "voice " + v.text + " named twice");
                b.voices.push_back(voice);
            }
            if (b.voices.empty()) fail(t.line, "\"" + t.text + "\" needs a voice");
            if (t.text == "voice" && b.voices.size() != 1) {
                fail(t.line, "\"voice\" takes one voice; use \"voices\" for several");
            }
            b.body = block(0);
            score_.blocks.push_back(std::move(b));
        } else {
            fail(t.line, "unknown statement \"" + t.text + "\"");
        }
    }

    int voiceNumber(const Token& v) const {
        static const char* const drums[] = {"bassdrum", "snare", "tomtom", "cymbal", "hihat"};
        for (int d = 0; d < 5; ++d) {
            if (v.text == drums[d]) {
                if (score_.mode != 0) fail(v.line, "drum voices exist only in percussion mode");
                return 7 + d;
            }
        }
        const int maxVoice = score_.mode == 0 ? 11 : 9;
        return integer(v, 1, maxVoice, "voice");
    }

    int findPattern(const std::string& name) const {
        for (size_t i = 0; i < score_.patterns.size(); ++i)
            if (score_.patterns[i].name == name) return static_cast<int>(i);
        return -1;
    }

    // "{" items "}"; the default length starts at one beat in every block of a voice or pattern
    // and is inherited by nested repeats.
    std::vector<Item> block(int depth, int defaultTicks = 0) {
        const Token& open = next("\"{\"");
        if (open.text != "{") fail(open.line, "\"{\" expected, not \"" + open.text + "\"");
        if (depth >= kMaxNesting) fail(open.line, "blocks nest too deep");
        int length = defaultTicks > 0 ? defaultTicks : score_.ticksPerBeat;
        std::vector<Item> items;
        for (;;) {
            const Token& t = next("\"}\"");
            if (t.text == "}") return items;
            item(t, items, length, depth);
        }
    }

    void item(const Token& t, std::vector<Item>& items, int& length, int depth) {
        Item it;
        it.line = t.line;
        const std::string& s = t.text;
        if (s == "|") {
            it.kind = Item::Bar;
        } else if (s == "len") {
            const Token& d = next("a length");
            size_t at = 0;
            length = duration(d, at, 0);
            if (at != d.text.size() || d.text.empty())
                fail(d.line, "bad length \"" + d.text + "\"");
            return;
        } else if (s == "inst" || s == "instrument") {
            const Token& n = next("an instrument name");
            if (n.text.size() > 8)
                fail(n.line, "instrument name \"" + n.text + "\" is over 8 characters");
            for (char c : n.text) {
                const unsigned char u = static_cast<unsigned char>(c);
                if (u <= 0x20 || u >= 0x7F) fail(n.line, "instrument names are printable ASCII");
            }
            it.kind = Item::Instrument;
            it.name = n.text;
        } else if (s == "hit") {
            const Token& p = next("a note");
            size_t at = 0;
            it.kind = Item::HitPitch;
            it.pitches.push_back(pitch(p, at));
            if (at != p.text.size()) fail(p.line, "\"hit\" takes a note without a length");
        } else if (s == "repeat") {
            it.kind = Item::Repeat;
            it.count = integer(next("a repeat count"), 1, 999, "repeat count");
            it.body = block(depth + 1, length);
        } else if (s[0] == '@') {
            it.kind = Item::Play;
            size_t sign = s.find_first_of("+-", 1);
            const std::string name = s.substr(1, sign == std::string::npos ? sign : sign - 1);
            it.pattern = findPattern(name);
            if (it.pattern < 0) fail(t.line, "no pattern \"" + name + "\" defined before this");
            if (sign != std::string::npos) {
                const Token amount{s.substr(sign + 1), t.line};
                it.transpose = integer(amount, 0, 96, "transposition");
                if (s[sign] == '-') it.transpose = -it.transpose;
            }
        } else {
            size_t at = 0;
            const char c = s[0];
            if (s == ".") {
                it.kind = Item::Rest;
                it.ticks = length;
                at = 1;
            } else if (c == 'r' || c == 'x' || c == '~') {
                it.kind = c == 'r' ? Item::Rest : c == 'x' ? Item::Hit : Item::Tie;
                at = 1;
                it.ticks = duration(t, at, length);
            } else if (c >= 'A' && c <= 'G') {
                it.kind = Item::Notes;
                it.pitches.push_back(pitch(t, at));
                while (at < s.size() && s[at] == '+') {
                    ++at;
                    it.pitches.push_back(pitch(t, at));
                }
                it.ticks = duration(t, at, length);
            } else {
                fail(t.line, "unknown word \"" + s + "\"");
            }
            if (at != s.size())
                fail(t.line, "cannot read \"" + s.substr(at) + "\" in \"" + s + "\"");
        }
        items.push_back(std::move(it));
    }

    // A note name at t.text[at]: letter, optional # or b, octave digit.
    int pitch(const Token& t, size_t& at) const {
        static const int semitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
        const std::string& s = t.text;
        if (at >= s.size() || s[at] < 'A' || s[at] > 'G') {
            fail(t.line, "a note name (C4, F#3, Bb2) expected in \"" + s + "\"");
        }
        int semitone = semitones[s[at] - 'A'];
        ++at;
        if (at < s.size() && (s[at] == '#' || s[at] == 'b')) {
            semitone += s[at] == '#' ? 1 : -1;
            ++at;
        }
        if (at >= s.size() || !std::isdigit(static_cast<unsigned char>(s[at]))) {
            fail(t.line, "the note in \"" + s + "\" has no octave");
        }
        const int octave = s[at] - '0';
        ++at;
        const int note = 12 * (octave + 1) + semitone;
        if (note < kLowestNote || note > kHighestNote) {
            fail(t.line, "note \"" + s + "\" is outside C0 to B7");
        }
        return note;
    }

    // An optional length at t.text[at]: /N with dots (a 1/N note, a whole being four beats) or
    // :T (T ticks). Without one, `otherwise`.
    int duration(const Token& t, size_t& at, int otherwise) const {
        const std::string& s = t.text;
        if (at >= s.size() || (s[at] != '/' && s[at] != ':')) {
            if (otherwise <= 0) fail(t.line, "a length (/8, :3) expected in \"" + s + "\"");
            return otherwise;
        }
        const char kind = s[at++];
        size_t digits = at;
        while (digits < s.size() && std::isdigit(static_cast<unsigned char>(s[digits]))) ++digits;
        const Token number{s.substr(at, digits - at), t.line};
        at = digits;
        if (kind == ':') return integer(number, 1, 32767, "tick count");
        const int divisor = integer(number, 1, 64, "note value");
        const int whole = 4 * score_.ticksPerBeat;
        if (whole % divisor != 0) {
            fail(t.line, "a 1/" + number.text + " note is not a whole number of ticks at " +
                             std::to_string(score_.ticksPerBeat) + " ticks a beat");
        }
        int ticks = whole / divisor;
        int part = ticks;
        while (at < s.size() && s[at] == '.') {
            if (part % 2 != 0) fail(t.line, "the dotted length in \"" + s + "\" splits a tick");
            part /= 2;
            ticks += part;
            ++at;
        }
        return ticks;
    }

    std::vector<Token> tokens_;
    size_t pos_ = 0;
    const std::string& file_;
    Score score_;
};

struct Lane {
    int time = 0;
    int hit = 60;
    RolVoice track;
};

class Compiler {
  public:
    Compiler(const Score& score, const std::string& file) : score_(score), file_(file) {
        lanes_[7 - 1].hit = 36;  // bass drum
        lanes_[9 - 1].hit = 48;  // tom-tom
    }

    RolSong compile() {
        for (const VoiceBlock& b : score_.blocks) {
            std::vector<Lane*> lanes;
            for (int v : b.voices) lanes.push_back(&lanes_[v - 1]);
            voices_ = &b.voices;
            walk(b.body, lanes, 0, 0);
        }
        RolSong song;
        song.mode = score_.mode;
        song.ticksPerBeat = static_cast<uint16_t>(score_.ticksPerBeat);
        song.beatsPerBar = static_cast<uint16_t>(score_.beatsPerBar);
        for (int v = 0; v < 11; ++v) {
            if (!lanes_[v].track.notes.empty() && lanes_[v].track.instruments.empty()) {
                throw ImportError(
                    file_, "voice " + std::to_string(v + 1) + " has notes but no instrument");
            }
            song.voices[v] = lanes_[v].track;
        }
        if (rolSize(song) > kMaxRolBytes) {
            throw ImportError(file_, "the song takes " + std::to_string(rolSize(song)) +
                                         " bytes, more than one 64 KiB block");
        }
        return song;
    }

  private:
    [[noreturn]] void fail(int line, const std::string& what) const {
        throw ImportError(file_, "line " + std::to_string(line) + ": " + what);
    }

    void walk(const std::vector<Item>& items, const std::vector<Lane*>& lanes, int transpose,
              int depth) {
        if (depth > kMaxNesting) fail(items.empty() ? 0 : items[0].line, "patterns nest too deep");
        for (const Item& it : items) {
            if (++steps_ > kMaxExpansionSteps) fail(it.line, "the score expands to too many steps");
            switch (it.kind) {
                case Item::Notes:
                    if (it.pitches.size() != lanes.size()) {
                        fail(it.line, std::to_string(it.pitches.size()) + " note(s) given to " +
                                          std::to_string(lanes.size()) + " voice(s)");
                    }
                    for (size_t i = 0; i < lanes.size(); ++i) {
                        const int note = it.pitches[i] + transpose;
                        if (note < kLowestNote || note > kHighestNote) {
                            fail(it.line, "transposed note " + std::to_string(note) +
                                              " is outside C0 to B7");
                        }
                        add(*lanes[i], static_cast<uint16_t>(note), it.ticks, it.line);
                    }
                    break;
                case Item::Rest:
                    for (Lane* l : lanes) add(*l, 0, it.ticks, it.line);
                    break;
                case Item::Hit:
                    for (Lane* l : lanes) add(*l, static_cast<uint16_t>(l->hit), it.ticks, it.line);
                    break;
                case Item::Tie:
                    for (Lane* l : lanes) {
                        if (l->track.notes.empty()) fail(it.line, "a tie with nothing before it");
                        l->track.notes.back().ticks = static_cast<uint16_t>(
                            advance(*l, it.ticks, it.line) + l->track.notes.back().ticks);
                    }
                    break;
                case Item::Bar:
                    for (size_t i = 0; i < lanes.size(); ++i) {
                        const int bar = score_.beatsPerBar * score_.ticksPerBeat;
                        if (lanes[i]->time % bar != 0) {
                            fail(it.line, "bar line in voice " + std::to_string((*voices_)[i]) +
                                              " falls " + std::to_string(lanes[i]->time % bar) +
                                              " ticks into a bar (at tick " +
                                              std::to_string(lanes[i]->time) + ")");
                        }
                    }
                    break;
                case Item::Instrument:
                    for (Lane* l : lanes) {
                        auto& events = l->track.instruments;
                        if (!events.empty() && events.back().time == l->time) {
                            events.back().name = it.name;  // a later change at the same tick wins
                        } else {
                            events.push_back({static_cast<uint16_t>(l->time), it.name});
                        }
                    }
                    break;
                case Item::HitPitch:
                    for (Lane* l : lanes) l->hit = it.pitches[0];
                    break;
                case Item::Repeat:
                    for (int n = 0; n < it.count; ++n) walk(it.body, lanes, transpose, depth + 1);
                    break;
                case Item::Play:
                    walk(score_.patterns[it.pattern].body, lanes, transpose + it.transpose,
                         depth + 1);
                    break;
            }
        }
    }

    int advance(Lane& l, int ticks, int line) {
        l.time += ticks;
        if (l.time > kMaxRolTicks) {
            fail(line, "a voice runs past 32,767 ticks (about 30 minutes)");
        }
        return ticks;
    }

    void add(Lane& l, uint16_t note, int ticks, int line) {
        advance(l, ticks, line);
        auto& notes = l.track.notes;
        if (note == 0 && !notes.empty() && notes.back().note == 0) {
            notes.back().ticks = static_cast<uint16_t>(notes.back().ticks + ticks);
        } else {
            notes.push_back({note, static_cast<uint16_t>(ticks)});
        }
    }

    const Score& score_;
    const std::string& file_;
    Lane lanes_[11];
    const std::vector<int>* voices_ = nullptr;
    long steps_ = 0;
};

}  // namespace

std::vector<uint8_t> compileScoreText(std::string_view text, const std::string& file) {
    const Score score = Parser(tokenize(text), file).parse();
    if (score.blocks.empty()) throw ImportError(file, "the score has no voice");
    return writeRol(Compiler(score, file).compile());
}

namespace {

void collectInstruments(const std::vector<Item>& items, std::vector<ScoreInstrumentUse>& out) {
    for (const Item& it : items) {
        if (it.kind == Item::Instrument) out.push_back({it.name, it.line});
        collectInstruments(it.body, out);
    }
}

}  // namespace

std::vector<ScoreInstrumentUse> scoreInstrumentUses(const std::filesystem::path& file) {
    const auto bytes = readBytes(file, kMaxScoreFileBytes);
    return scoreInstrumentUsesText(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), file.string());
}

std::vector<ScoreInstrumentUse> scoreInstrumentUsesText(std::string_view text,
                                                        const std::string& file) {
    const Score score = Parser(tokenize(text), file).parse();
    std::vector<ScoreInstrumentUse> uses;
    for (const Pattern& p : score.patterns) collectInstruments(p.body, uses);
    for (const VoiceBlock& b : score.blocks) collectInstruments(b.body, uses);
    return uses;
}

std::vector<uint8_t> compileScore(const std::filesystem::path& file) {
    const auto bytes = readBytes(file, kMaxScoreFileBytes);
    return compileScoreText(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), file.string());
}

}  // namespace packtool
