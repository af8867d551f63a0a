// The text instrument list (docs/instrument-list.md) compiled to a version 1.0 "ADLIB-" bank in
// the layout the show reads: the name list at offset 28, one name per instrument in the list's
// order (name i points to record i), the records straight after it.
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "formats/bank_layout.h"
#include "formats/little_endian.h"
#include "import_error.h"
#include "importers/music_import.h"
#include "importers/music_sources.h"
#include "importers/read_bytes.h"
#include "input_limits.h"

namespace packtool {

namespace {

constexpr size_t kMaxNameChars = 8;

struct Param {
    const char* name;
    int index;  // byte in the 13-byte operator group; -1 for the waveform
    int max;
};

// The 13 operator bytes in their stored order, then the waveform.
constexpr std::array<Param, 14> kParams = {{{"ksl", 0, 3},
                                            {"multiplier", 1, 15},
                                            {"feedback", 2, 7},
                                            {"attack", 3, 15},
                                            {"sustain", 4, 15},
                                            {"sustaining", 5, 1},
                                            {"decay", 6, 15},
                                            {"release", 7, 15},
                                            {"level", 8, 63},
                                            {"tremolo", 9, 1},
                                            {"vibrato", 10, 1},
                                            {"ksr", 11, 1},
                                            {"connection", 12, 1},
                                            {"waveform", -1, 3}}};

struct Operator {
    std::array<uint8_t, 13> group{};
    uint8_t wave = 0;
};

struct Instrument {
    std::string name;
    int line = 0;
    uint8_t percussive = 0;
    uint8_t voice = 0;
    std::optional<Operator> modulator;
    std::optional<Operator> carrier;
};

class ListParser {
  public:
    ListParser(std::string_view text, const std::string& file) : text_(text), file_(file) {}

    std::vector<Instrument> parse() {
        std::istringstream lines{std::string(text_)};
        std::string line;
        while (std::getline(lines, line)) {
            ++line_;
            if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
            std::istringstream words(line);
            std::vector<std::string> tokens;
            for (std::string w; words >> w;) tokens.push_back(w);
            if (!tokens.empty()) statement(tokens);
        }
        if (open_) fail("the list ends inside instrument " + current_.name + " (no \"end\")");
        if (list_.empty()) fail("the list holds no instrument");
        return std::move(list_);
    }

  private:
    [[noreturn]] void fail(const std::string& what) const {
        throw ImportError(file_, "line " + std::to_string(line_) + ": " + what);
    }

    void statement(const std::vector<std::string>& t) {
        if (t[0] == "instrument") return begin(t);
        if (t[0] == "modulator" || t[0] == "carrier") return operatorLine(t);
        if (t[0] == "end") {
            if (!open_) fail("\"end\" outside an instrument");
            if (t.size() > 1) fail("unexpected \"" + t[1] + "\" after \"end\"");
            finish();
            return;
        }
        fail("unknown word \"" + t[0] + "\" (expected instrument, modulator, carrier or end)");
    }

    void begin(const std::vector<std::string>& t) {
        if (open_) fail("instrument " + current_.name + " is not closed with \"end\"");
        if (t.size() < 2) fail("\"instrument\" needs a name");
        current_ = Instrument{};
        current_.line = line_;
        current_.name = checkedName(t[1]);
        bool kindGiven = false, voiceGiven = false, percussiveGiven = false;
        for (size_t i = 2; i < t.size(); ++i) {
            const auto [key, value] = split(t[i]);
            if (key == "melodic" && value.empty()) {
                kindGiven = true;
            } else if (key == "drum") {
                static const char* const drums[] = {"bassdrum", "snare", "tomtom", "cymbal",
                                                    "hihat"};
                int found = -1;
                for (int d = 0; d < 5; ++d)
                    if (value == drums[d]) found = d;
                if (found < 0) {
                    fail("unknown drum \"" + value +
                         "\" (bassdrum, snare, tomtom, cymbal or hihat)");
                }
                current_.percussive = 1;
                current_.voice = static_cast<uint8_t>(6 + found);
                kindGiven = true;
            } else if (key == "percussive") {
                current_.percussive = static_cast<uint8_t>(number(key, value, 1));
                percussiveGiven = true;
            } else if (key == "voice") {
                current_.voice = static_cast<uint8_t>(number(key, value, 10));
                voiceGiven = true;
            } else {
                fail("unknown instrument setting \"" + t[i] + "\"");
            }
        }
        if (kindGiven && (voiceGiven || percussiveGiven)) {
            fail("give either melodic, drum=... or percussive=/voice=, not both");
        }
        const bool drum = current_.percussive == 1;
        if (drum != (current_.voice >= 6) || (current_.voice > 0 && current_.voice < 6)) {
            fail("percussive=1 goes with a drum voice 6-10, percussive=0 with voice 0");
        }
        open_ = true;
    }

    void operatorLine(const std::vector<std::string>& t) {
        if (!open_) fail("\"" + t[0] + "\" outside an instrument");
        std::optional<Operator>& target =
            t[0] == "modulator" ? current_.modulator : current_.carrier;
        if (target) fail("a second " + t[0] + " line for " + current_.name);
        Operator op;
        std::array<bool, kParams.size()> seen{};
        for (size_t i = 1; i < t.size(); ++i) {
            const auto [key, value] = split(t[i]);
            size_t p = 0;
            while (p < kParams.size() && key != kParams[p].name) ++p;
            if (p == kParams.size()) fail("unknown operator parameter \"" + key + "\"");
            if (seen[p]) fail("parameter \"" + key + "\" given twice");
            seen[p] = true;
            const int v = parameterValue(kParams[p], value);
            if (kParams[p].index < 0) {
                op.wave = static_cast<uint8_t>(v);
            } else {
                op.group[kParams[p].index] = static_cast<uint8_t>(v);
            }
        }
        target = op;
    }

    void finish() {
        if (!current_.modulator) fail(current_.name + " has no modulator line");
        const bool oneOperator = current_.voice >= 7;
        if (!current_.carrier && !oneOperator) fail(current_.name + " has no carrier line");
        if (!current_.carrier) current_.carrier = Operator{};
        for (const Instrument& other : list_) {
            if (other.name == current_.name) {
                fail("instrument " + current_.name + " is already defined on line " +
                     std::to_string(other.line));
            }
        }
        list_.push_back(current_);
        open_ = false;
    }

    std::string checkedName(const std::string& raw) const {
        if (raw.size() > kMaxNameChars) {
            fail("instrument name \"" + raw + "\" is longer than 8 characters");
        }
        std::string name;
        for (char c : raw) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (u <= 0x20 || u >= 0x7F || c == '=') {
                fail("instrument name \"" + raw + "\" may hold only printable ASCII without =");
            }
            name += static_cast<char>(std::toupper(u));
        }
        return name;
    }

    static std::pair<std::string, std::string> split(const std::string& token) {
        const auto eq = token.find('=');
        if (eq == std::string::npos) return {token, ""};
        return {token.substr(0, eq), token.substr(eq + 1)};
    }

    int parameterValue(const Param& p, const std::string& value) const {
        if (p.max == 1) {
            if (std::string(p.name) == "connection") {
                if (value == "fm") return 1;  // the modulator drives the carrier
                if (value == "additive") return 0;
            }
            if (value == "yes" || value == "on") return 1;
            if (value == "no" || value == "off") return 0;
        }
        return number(p.name, value, p.max);
    }

    int number(const std::string& key, const std::string& value, int max) const {
        if (value.empty() || value.size() > 3)
            fail(key + " needs a value from 0 to " + std::to_string(max));
        int v = 0;
        for (char c : value) {
            if (!std::isdigit(static_cast<unsigned char>(c))) {
                fail(key + "=" + value + " is not a number");
            }
            v = v * 10 + (c - '0');
        }
        if (v > max) fail(key + "=" + value + " is above its largest value " + std::to_string(max));
        return v;
    }

    std::string_view text_;
    const std::string& file_;
    int line_ = 0;
    bool open_ = false;
    Instrument current_;
    std::vector<Instrument> list_;
};

}  // namespace

std::vector<uint8_t> compileInstrumentListText(std::string_view text, const std::string& file) {
    const std::vector<Instrument> list = ListParser(text, file).parse();
    using namespace formats;
    const uint32_t n = static_cast<uint32_t>(list.size());
    if (bankBytes(n) > kBankBlockBytes) {
        throw ImportError(
            file, std::to_string(n) + " instruments make a bank of " +
                      std::to_string(bankBytes(n)) + " bytes, longer than the " +
                      std::to_string(kBankBlockBytes) + " of the show's bank block (at most " +
                      std::to_string(bankInstrumentsThatFit(kBankBlockBytes)) + " fit)");
    }
    // The reader ends the name list at the first byte whose value is 0 after the first name: that
    // must be the percussive flag of the first record.
    if (list[0].percussive != 0) {
        throw ImportError(file, "line " + std::to_string(list[0].line) +
                                    ": the first instrument (" + list[0].name +
                                    ") must be melodic: the bank's reader takes "
                                    "a percussive first record for another name");
    }
    std::vector<uint8_t> out(bankBytes(n), 0);
    out[kBankVersionAt] = 1;  // version 1.0
    std::copy(kBankSignature, kBankSignature + kBankSignatureBytes, out.begin() + kBankSignatureAt);
    writeU16(out, kBankInUseCountAt, static_cast<uint16_t>(n));
    writeU16(out, kBankRecordCountAt, static_cast<uint16_t>(n));
    writeU32(out, kBankNameListAt, kBankHeaderBytes);
    writeU32(out, kBankRecordsAt, bankNameRecordAt(n));
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = bankNameRecordAt(i);
        writeU16(out, at, static_cast<uint16_t>(i));  // name i names record i
        out[at + kBankNameInUseAt] = 1;
        const std::string& name = list[i].name;
        for (size_t c = 0; c < kInstrumentNameBytes && c < name.size(); ++c) {
            out[at + kBankNameFieldAt + c] = static_cast<uint8_t>(name[c]);
        }
        const Instrument& ins = list[i];
        auto record = out.begin() + bankInstrumentRecordAt(n, i);
        *record++ = ins.percussive;
        *record++ = ins.voice;
        record = std::copy(ins.modulator->group.begin(), ins.modulator->group.end(), record);
        record = std::copy(ins.carrier->group.begin(), ins.carrier->group.end(), record);
        *record++ = ins.modulator->wave;
        *record = ins.carrier->wave;
    }
    return out;
}

std::vector<uint8_t> compileInstrumentList(const std::filesystem::path& file) {
    const auto bytes = readBytes(file, kMaxInstrumentListBytes);
    return compileInstrumentListText(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), file.string());
}

}  // namespace packtool
