// The show's own bank and song readers, run on the virtual PC, against the host-side checks and
// their models of those readers, on the same bytes: the fuzz corpora, crafted cases and seeded
// mutations of small banks and songs. The two sides must reach the same verdict, and where a
// bank or song is taken, the show's tables must be what the host's model says they will be.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "assets/default_pack.h"
#include "formats/bank_layout.h"
#include "formats/song_layout.h"
#include "music/bank.h"
#include "music/song_loader.h"
#include "pack/bank_check.h"
#include "pack/bank_reader.h"
#include "pack/song_reader.h"
#include "pc/pc.h"
#include "program/data_segment.h"
#include "support/music_fixtures.h"
#include "support/program_harness.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Input {
    std::string what;
    Bytes bytes;
};

std::vector<Input> corpus(const char* folder) {
    std::vector<Input> out;
    const fs::path dir = fs::path(DIALTONE_SOURCE_DIR) / "tests" / "corpus" / folder;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        out.push_back({f.filename().string(), Bytes(std::istreambuf_iterator<char>(in), {})});
    }
    return out;
}

// Seeded mutations: a few bytes of `base` overwritten, or the bytes cut short.
void addMutations(std::vector<Input>& out, const std::string& what, const Bytes& base, int count,
                  uint32_t seed) {
    std::mt19937 random(seed);
    for (int i = 0; i < count; ++i) {
        Bytes b = base;
        const int kind = int(random() % 4);
        if (kind == 0) {
            b.resize(random() % b.size());
        } else {
            const int changes = 1 + int(random() % 3);
            for (int c = 0; c < changes; ++c) {
                b[random() % b.size()] = uint8_t(kind == 1 ? 0 : random());
            }
        }
        out.push_back({what + " mutation " + std::to_string(i), std::move(b)});
    }
}

// --- Banks: standard.bnk read by the program's start-up, and pack::checkBank ---

std::vector<Input> bankInputs() {
    std::vector<Input> in = corpus("bank_file_fuzz");
    for (Input& i : corpus("bank_check_fuzz")) in.push_back(std::move(i));
    const Bytes three = fixtures::makeBank({{"PIANO1", 0}, {"BASS1", 0}, {"SNARE1", 7}});
    auto changed = [&](const char* what, auto change) {
        Bytes b = three;
        change(b);
        in.push_back({what, std::move(b)});
    };
    // Three instruments: names at 28, 40, 52; records at 64, 94, 124; end at 154.
    changed("as built", [](Bytes&) {});
    changed("bytes after the last record", [](Bytes& b) { b.insert(b.end(), {1, 2, 0xFF}); });
    changed("padded to 8,096", [](Bytes& b) { b.resize(8096, 0x5A); });
    changed("8,097 bytes", [](Bytes& b) { b.resize(8097, 0); });
    changed("header cut", [](Bytes& b) { b.resize(20); });
    changed("name list elsewhere", [](Bytes& b) { b[12] = 30; });
    changed("no records", [](Bytes& b) { fixtures::patch16(b, 10, 0); });
    changed("records moved", [](Bytes& b) { b[16] = 66; });
    changed("last record cut", [](Bytes& b) { b.pop_back(); });
    changed("second index low byte 0", [](Bytes& b) { fixtures::patch16(b, 40, 0x100); });
    changed("second index low byte 0, zero tail", [](Bytes& b) {
        fixtures::patch16(b, 40, 0x100);
        std::fill(b.begin() + 52, b.end(), 0);
    });
    changed("first record flagged", [](Bytes& b) { b[64] = 1; });
    changed("index past the records", [](Bytes& b) { fixtures::patch16(b, 52, 3); });
    changed("index with a high byte", [](Bytes& b) { fixtures::patch16(b, 40, 0x101); });
    std::vector<fixtures::BankInstrument> many;
    for (int i = 0; i < 193; ++i) many.push_back({"I" + std::to_string(i), uint8_t(i % 3 ? 0 : 8)});
    Bytes full = fixtures::makeBank({many.begin(), many.end() - 1});
    in.push_back({"192 instruments", full});
    in.push_back({"193 instruments", fixtures::makeBank(many)});
    addMutations(in, "three", three, 48, 1991);
    return in;
}

std::vector<int64_t> bankRefusals(const vpc::TraceLog& trace) {
    std::vector<int64_t> out;
    for (const auto& e : trace.events()) {
        if (e.ev == "mark" && e.str("name") == "bank_refused") out.push_back(e.num("value"));
    }
    return out;
}

TEST(ReaderDifferential, BankFileVerdictsAndTablesAgreeWithTheBankCheck) {
    const std::vector<Input> inputs = bankInputs();
    int taken = 0, refused = 0;
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.what);
        const Bytes& file = input.bytes;
        const auto problem = pack::checkBank(file);
        const pack::BankWalk walk = pack::walkBankNames(file);

        fixtures::TempDir dir;
        dir.write("standard.bnk", file);
        testing_support::ProgramHarness h;
        h.pack = assets::defaultPack();
        h.config.dosDirectory = dir.path();
        bool copied = false;
        uint16_t count = 0;
        std::vector<uint8_t> indices;
        std::vector<Bytes> names, slots;
        const auto run = h.run([&](vpc::Machine&) {
            music::loadBankFile();
            copied = true;
            for (size_t i = 0; i < file.size() && i < formats::kBankBlockBytes; ++i) {
                copied &= pc::peekb(show::blockPtr(assets::blockBank, uint16_t(i))) == file[i];
            }
            music::parseBank();
            const music::MusicState& m = show::ds().music;
            count = m.instrumentCount;
            for (uint16_t i = 0; i < count; ++i) {
                indices.push_back(m.bankNameTable[i].recordIndex);
                names.emplace_back(m.bankNameTable[i].name, m.bankNameTable[i].name + 9);
                slots.emplace_back(m.instrumentTable[i], m.instrumentTable[i] + 30);
            }
        });
        ASSERT_EQ(run.result.end, vpc::RunResult::End::exited);
        const std::vector<int64_t> marks = bankRefusals(h.trace);
        if (problem) {
            ++refused;
            ASSERT_EQ(marks.size(), 1u)
                << "the check refuses (" << problem->message() << ") but the show took the file";
            const auto fault = static_cast<formats::BankFault>(marks[0]);
            EXPECT_NE(problem->rule.find(formats::bankFaultText(fault)), std::string::npos)
                << "show: " << formats::bankFaultText(fault) << "; check: " << problem->message();
            continue;
        }
        ++taken;
        ASSERT_TRUE(marks.empty())
            << "the check takes the file but the show refused it ("
            << formats::bankFaultText(static_cast<formats::BankFault>(marks[0])) << ")";
        EXPECT_TRUE(copied) << "blockBank does not hold the file";
        // The show's tables are the model's: every name, its index, and each slot's 30 bytes
        // (record i from its byte 1, then byte 0 of record i + 1; the last slot's final byte is
        // never written).
        ASSERT_EQ(count, walk.names.size());
        for (uint16_t i = 0; i < count; ++i) {
            SCOPED_TRACE("name " + std::to_string(i));
            EXPECT_EQ(indices[i], walk.names[i].slot);
            EXPECT_EQ(names[i], Bytes(walk.names[i].name.begin(), walk.names[i].name.end()));
            const size_t record = pack::instrumentRecordOffset(count, i);
            const size_t bytes = i + 1 < count ? 30 : 29;
            EXPECT_EQ(Bytes(slots[i].begin(), slots[i].begin() + bytes),
                      Bytes(file.begin() + record + 1, file.begin() + record + 1 + bytes));
        }
    }
    // The inputs hold both kinds in good number, so neither half of the comparison is empty.
    EXPECT_GE(taken, 10);
    EXPECT_GE(refused, 20);
}

// --- Songs: the program's song loader, and the host's model of it (pack::walkSong) ---

fixtures::SongPlan smallSong() {
    fixtures::SongPlan s;
    s.voices[0].notes = {{60, 8}, {0, 4}, {64, 4}};
    s.voices[0].instruments = {{0, "PIANO1"}, {8, "BASS1"}};
    s.voices[1].notes = {{36, 16}};
    s.voices[1].instruments = {{0, "BASS1"}};
    s.voices[7].notes = {{60, 2}, {0, 6}, {60, 2}, {0, 6}};
    s.voices[7].instruments = {{0, "SNARE1"}};
    s.voices[8].explicitLength = true;  // an empty note track
    s.voices[8].length = 0;
    return s;
}

std::vector<Input> songInputs() {
    std::vector<Input> in = corpus("song_check_fuzz");
    const fixtures::SongPlan plan = smallSong();
    const Bytes base = fixtures::makeSong(plan);
    const fixtures::SongOffsets o = fixtures::songOffsets(plan);
    auto changed = [&](const std::string& what, auto change) {
        Bytes b = base;
        change(b);
        in.push_back({what, std::move(b)});
    };
    using fixtures::patch16;
    changed("as built", [](Bytes&) {});
    changed("611 bytes nothing reads", [](Bytes& b) { b.resize(b.size() + 611, 0xEE); });
    changed("tempo count runs away", [&](Bytes& b) { patch16(b, o.tempoCount, 9000); });
    // 6 x 10,923 and 14 x 28,087 wrap to 2 in 16 bits: the show steps over 2 bytes.
    changed("tempo events that wrap a 16-bit step",
            [&](Bytes& b) { patch16(b, o.tempoCount, 10923); });
    changed("instrument events that wrap a 16-bit step",
            [&](Bytes& b) { patch16(b, o.instrumentCount[3], 28087); });
    changed("negative instrument count",
            [&](Bytes& b) { patch16(b, o.instrumentCount[4], 0xFFFF); });
    changed("volume count runs away", [&](Bytes& b) { patch16(b, o.volumeCount[10], 100); });
    // (A count of 0x8000 would step exactly 64 KiB, which the show's 16-bit records cannot show.)
    changed("pitch count runs away", [&](Bytes& b) { patch16(b, o.pitchCount[10], 0x2000); });
    changed("note track longer than its events",
            [&](Bytes& b) { patch16(b, o.noteLength[10], 30000); });
    changed("negative note track length", [&](Bytes& b) { patch16(b, o.noteLength[0], 0xFFF0); });
    changed("durations past 32,767", [&](Bytes& b) {
        patch16(b, o.noteLength[1], 32767);
        patch16(b, o.noteLength[1] + 2 + 2, 40000);
    });
    changed("mode byte 1", [](Bytes& b) { b[formats::kSongModeAt] = 1; });
    changed("mode byte 2", [](Bytes& b) { b[formats::kSongModeAt] = 2; });
    for (size_t cut = 0; cut < base.size(); cut += 97) {
        changed("cut to " + std::to_string(cut), [&](Bytes& b) { b.resize(cut); });
    }
    std::mt19937 random(1993);
    for (int i = 0; i < 24; ++i) {
        // A count or length field of one voice set to a random value.
        Bytes b = base;
        const int v = int(random() % 11);
        const size_t fields[] = {o.noteLength[v], o.instrumentCount[v], o.volumeCount[v],
                                 o.pitchCount[v]};
        patch16(b, fields[random() % 4], uint16_t(random() % 64));
        in.push_back({"count field " + std::to_string(i), std::move(b)});
    }
    addMutations(in, "small song", base, 24, 2024);
    return in;
}

struct ShowSongWalk {
    uint8_t melodicMode = 0;
    std::array<music::SongVoice, formats::kSongVoices> voices{};
    uint16_t readPos = 0;
};

// Whether the walk the show recorded stays inside `size` bytes: every position lies after the
// one before it (a 16-bit step that wrapped shows as a step back), every instrument event list
// ends inside the song, and the loader's last position is inside it. Positions are widened to 32
// bits, so an extent past 64 KiB is seen for what it is.
bool showWalkStaysInside(const ShowSongWalk& s, size_t size) {
    using namespace formats;
    constexpr uint32_t kTrackHead = kSongTrackNameBytes + kSongTrackCountBytes;
    uint32_t pos = kSongHeaderBytes + kSongTrackCountBytes;
    for (const music::SongVoice& r : s.voices) {
        if (r.firstNoteEvent < pos + kTrackHead) return false;
        if (r.firstInstrumentEvent < uint32_t(r.firstNoteEvent) + kTrackHead) return false;
        if ((r.firstInstrumentEvent - kTrackHead - r.firstNoteEvent) % kSongNoteEventBytes) {
            return false;
        }
        if (r.instrumentEventCount < 0) return false;
        const uint32_t end = r.firstInstrumentEvent +
                             uint32_t(kSongInstrumentEventBytes) * uint32_t(r.instrumentEventCount);
        if (end > size) return false;
        pos = end + 2 * kTrackHead;  // the volume and pitch tracks' names and counts
    }
    return s.readPos >= pos && s.readPos <= size;
}

TEST(ReaderDifferential, SongLoaderWalksWhereTheSongCheckSays) {
    const std::vector<Input> inputs = songInputs();
    int taken = 0, refused = 0;
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.what);
        const Bytes& song = input.bytes;
        pack::SongWalk walk;
        const auto problem = pack::walkSong(song, walk);

        testing_support::ProgramHarness h;
        h.pack = assets::defaultPack();
        h.pack.blocks[assets::blockSong] = song;
        ShowSongWalk shown;
        const auto run = h.run([&](vpc::Machine&) {
            music::loadSong();
            const music::MusicState& m = show::ds().music;
            shown.melodicMode = m.melodicMode;
            std::copy(std::begin(m.songVoice), std::end(m.songVoice), shown.voices.begin());
            shown.readPos = m.songReadPos;
        });
        ASSERT_EQ(run.result.end, vpc::RunResult::End::exited);

        // Every voice the model walked inside the song, the show recorded alike.
        int walked = formats::kSongVoices;
        if (problem) {
            const std::string prefix = "blockSong voice ";
            walked = problem->item.rfind(prefix, 0) == 0
                         ? std::stoi(problem->item.substr(prefix.size())) - 1
                         : 0;
        }
        for (int v = 0; v < walked; ++v) {
            SCOPED_TRACE("voice " + std::to_string(v + 1));
            const pack::SongVoiceTracks& t = walk.voices[v];
            const music::SongVoice& r = shown.voices[v];
            EXPECT_EQ(r.noteTrackTicks, t.noteTrackTicks);
            EXPECT_EQ(r.firstNoteEvent, t.firstNoteEvent);
            EXPECT_EQ(r.nextNoteEvent, t.firstNoteEvent);
            EXPECT_EQ(r.instrumentEventCount, t.instrumentEventCount);
            EXPECT_EQ(r.firstInstrumentEvent, t.firstInstrumentEvent);
            EXPECT_EQ(r.nextInstrumentEvent, t.firstInstrumentEvent);
        }
        const bool inside = showWalkStaysInside(shown, song.size());
        if (!problem) {
            ++taken;
            EXPECT_EQ(shown.melodicMode, walk.melodicMode);
            EXPECT_EQ(shown.readPos, walk.end);
            EXPECT_TRUE(inside) << "the check takes the song, but the show's walk leaves it";
            continue;
        }
        ++refused;
        // A mode byte the layouts do not define is refused although the walk is sound. Note
        // durations past the signed 16-bit track position are refused where the model stops, so
        // the sequencer would play other events than the loader counted; the show's walk may
        // go on inside the song or not. Every other refusal is a walk that leaves the song, and
        // the show's recorded walk must show it.
        if (problem->rule.find("mode byte") != std::string::npos) {
            EXPECT_TRUE(inside) << problem->message();
        } else if (problem->rule.find("32,767") == std::string::npos) {
            EXPECT_FALSE(inside) << "the check refuses (" << problem->message()
                                 << ") but the show's walk stays inside the song";
        }
    }
    EXPECT_GE(taken, 10);
    EXPECT_GE(refused, 15);
}

}  // namespace
