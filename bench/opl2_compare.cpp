// dialtone_opl2_compare: a developer's tool that holds our OPL2 model against the gate-level
// judge (a program run as a black box, given by its path). Tests never call it: the judge is not
// part of the project.
//
//   dialtone_opl2_compare JUDGE show [DIR]            the default show, overall and per instrument
//   dialtone_opl2_compare JUDGE random SEED [DIR]     random register traffic of our own
//   dialtone_opl2_compare JUDGE log LOG [FROM TO]     any write list; prints samples FROM-TO
//   dialtone_opl2_compare JUDGE pair DIE MODEL [FROM TO]  the judge renders DIE, the model MODEL
//
// The judge renders the writes (RAW=1: the chip's 16-bit sum) and records where each write
// really landed (EFF=); our model renders those landed writes; the judge's output runs two
// samples behind the model's.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "opl2_show_writes.h"
#include "vpc/devices/opl2/opl2_chip.h"

namespace {

using opl2bench::ChipWrite;

constexpr size_t kJudgeLag = 2;

struct WriteList {
    std::vector<ChipWrite> writes;
    uint64_t end = 0;
};

void writeLog(const std::string& path, const WriteList& list) {
    std::ofstream out(path);
    for (const ChipWrite& w : list.writes) {
        out << w.sample << " 0x" << std::hex << int(w.reg) << " 0x" << int(w.value) << std::dec
            << "\n";
    }
    out << "end " << list.end << "\n";
    if (!out) {
        std::fprintf(stderr, "opl2-compare: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

WriteList readLog(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "opl2-compare: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    WriteList list;
    std::string line;
    while (std::getline(in, line)) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string a, b, c;
        if (!(words >> a)) continue;
        if (a == "end") {
            words >> b;
            list.end = std::stoull(b, nullptr, 0);
            continue;
        }
        words >> b >> c;
        list.writes.push_back({std::stoull(a, nullptr, 0),
                               static_cast<uint8_t>(std::stoul(b, nullptr, 0)),
                               static_cast<uint8_t>(std::stoul(c, nullptr, 0))});
    }
    if (list.end == 0 && !list.writes.empty()) list.end = list.writes.back().sample + 1000;
    return list;
}

std::vector<int16_t> readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples;
    if (bytes.size() < 44) return samples;
    samples.resize((bytes.size() - 44) / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto lo = static_cast<uint8_t>(bytes[44 + 2 * i]);
        const auto hi = static_cast<uint8_t>(bytes[45 + 2 * i]);
        samples[i] = static_cast<int16_t>(lo | (hi << 8));
    }
    return samples;
}

// Runs the judge on `log`; returns its raw output and the writes as they landed.
std::pair<std::vector<int16_t>, WriteList> runJudge(const std::string& judge,
                                                    const std::string& log) {
    const std::string wav = log + ".die.wav";
    const std::string landed = log + ".landed";
    const std::string command = "RAW=1 EFF='" + landed + "' '" + judge + "' '" + log + "' '" + wav +
                                "' > '" + log + ".die.txt' 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "opl2-compare: the judge failed on %s (see %s.die.txt)\n", log.c_str(),
                     log.c_str());
        std::exit(1);
    }
    return {readWav(wav), readLog(landed)};
}

std::vector<int16_t> renderModel(const WriteList& list) {
    vpc::Opl2Chip chip;
    std::vector<int16_t> out(list.end);
    uint64_t done = 0;
    for (const ChipWrite& w : list.writes) {
        if (w.sample > done) {
            chip.generate(out.data() + done, w.sample - done);
            done = w.sample;
        }
        chip.writeRegister(w.reg, w.value);
    }
    chip.generate(out.data() + done, list.end - done);
    return out;
}

struct Figures {
    double correlation = 0;
    double exactShare = 0;
    double level_dB = 0;
    double judgeRms = 0;
};

Figures compare(const std::vector<int16_t>& model, const std::vector<int16_t>& judge) {
    const size_t n = std::min(model.size(), judge.size() - std::min(judge.size(), kJudgeLag));
    double sm = 0, sj = 0, smm = 0, sjj = 0, smj = 0;
    size_t exact = 0;
    for (size_t k = 0; k < n; ++k) {
        const double m = model[k], j = judge[k + kJudgeLag];
        sm += m;
        sj += j;
        smm += m * m;
        sjj += j * j;
        smj += m * j;
        exact += model[k] == judge[k + kJudgeLag];
    }
    Figures f;
    const double dn = double(n);
    const double cov = smj - sm * sj / dn;
    const double vm = smm - sm * sm / dn, vj = sjj - sj * sj / dn;
    f.correlation = vm > 0 && vj > 0 ? cov / std::sqrt(vm * vj) : (vm == vj ? 1.0 : 0.0);
    f.exactShare = n ? double(exact) / dn : 0;
    f.level_dB = smm > 0 && sjj > 0 ? 10.0 * std::log10(smm / sjj) : 0.0;
    f.judgeRms = n ? std::sqrt(sjj / dn) : 0;
    return f;
}

void printFigures(const char* name, const Figures& f) {
    std::printf("%-12s correlation %.6f  exact %6.2f %%  level %+.3f dB  (judge rms %.1f)\n", name,
                f.correlation, 100.0 * f.exactShare, f.level_dB, f.judgeRms);
}

// Instruments isolated by their key bits: every other key bit is cleared in the landed writes.
struct Part {
    const char* name;
    bool melodic;        // channels' own key bits (B0-B8)
    uint8_t rhythmKeys;  // the 0xBD key bits kept
};
constexpr Part kParts[] = {
    {"melodic", true, 0x00}, {"drums", false, 0x1F},    {"bass-drum", false, 0x10},
    {"snare", false, 0x08},  {"tom-tom", false, 0x04},  {"cymbal", false, 0x02},
    {"hi-hat", false, 0x01}, {"hh+snare", false, 0x09}, {"hh+cymbal", false, 0x03},
    {"bd+hh", false, 0x11},  {"bd+snare", false, 0x18}, {"no-hi-hat", false, 0x1E},
};

WriteList isolate(const WriteList& all, const Part& part) {
    WriteList list = all;
    for (ChipWrite& w : list.writes) {
        if (w.reg >= 0xB0 && w.reg <= 0xB8 && !part.melodic) w.value &= ~0x20;
        if (w.reg == 0xBD)
            w.value = static_cast<uint8_t>((w.value & 0xE0) | (w.value & part.rhythmKeys));
    }
    return list;
}

// Runs the whole list and each part through the judge (side by side) and the model.
void compareParts(const std::string& judge, const std::string& dir, const WriteList& written) {
    const std::string log = dir + "/all.log";
    writeLog(log, written);
    const auto [allDie, landed] = runJudge(judge, log);
    printFigures("all", compare(renderModel(landed), allDie));
    std::vector<std::vector<int16_t>> die(std::size(kParts));
    std::vector<WriteList> lists(std::size(kParts));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(kParts); ++i) {
        lists[i] = isolate(landed, kParts[i]);
        const std::string partLog = dir + "/" + kParts[i].name + ".log";
        writeLog(partLog, lists[i]);
        threads.emplace_back([&, i, partLog] { die[i] = runJudge(judge, partLog).first; });
    }
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < std::size(kParts); ++i) {
        printFigures(kParts[i].name, compare(renderModel(lists[i]), die[i]));
    }
}

// Random traffic: voices and drums with random settings, every register, notes on and off.
WriteList randomTraffic(unsigned seed) {
    std::mt19937 random(seed);
    WriteList list;
    uint64_t at = 0;
    const auto put = [&](int reg, int value) {
        list.writes.push_back({at, static_cast<uint8_t>(reg), static_cast<uint8_t>(value)});
        at += 2;
    };
    put(0x01, 0x20);
    for (int reg = 0x20; reg <= 0xF5; ++reg) {
        if ((reg & 0x1F) >= 0x16 || (reg & 7) >= 6 || (reg >= 0xA0 && reg < 0xE0)) continue;
        put(reg, int(random()) & ((reg & 0xE0) == 0x40 ? 0x9F : 0xFF));
    }
    for (int ch = 0; ch < 9; ++ch) put(0xC0 + ch, int(random()) & 0x0F);
    for (int event = 0; event < 400; ++event) {
        at += random() % 1500;
        const unsigned kind = random() % 10;
        const int ch = int(random() % 9);
        if (kind < 5) {
            put(0xA0 + ch, int(random()));
            put(0xB0 + ch, int(random()) & 0x3F);
        } else if (kind < 7) {
            put(0xBD, int(random()));
        } else {
            const int bases[] = {0x20, 0x40, 0x60, 0x80, 0xE0, 0xC0};
            const int base = bases[random() % 6];
            const int off = base == 0xC0 ? ch : int(random() % 0x16);
            if (base != 0xC0 && (off & 7) >= 6) continue;
            put(base + off, int(random()) & (base == 0x40 ? 0x9F : 0xFF));
        }
    }
    list.end = at + 20000;
    return list;
}

void printSamples(const WriteList& landed, const std::vector<int16_t>& die, size_t from,
                  size_t to) {
    const std::vector<int16_t> model = renderModel(landed);
    for (size_t k = from; k <= to && k < model.size() && k + kJudgeLag < die.size(); ++k) {
        std::printf("%8zu  model %6d  die %6d%s\n", k, model[k], die[k + kJudgeLag],
                    model[k] == die[k + kJudgeLag] ? "" : "   *");
    }
}

int usage() {
    std::fprintf(stderr,
                 "usage: dialtone_opl2_compare JUDGE show [DIR]\n"
                 "       dialtone_opl2_compare JUDGE random SEED [DIR]\n"
                 "       dialtone_opl2_compare JUDGE log LOG [FROM TO]\n"
                 "       dialtone_opl2_compare JUDGE pair DIE MODEL [FROM TO]\n"
                 "JUDGE is the path of the gate-level OPL2 program; DIR (default .) receives\n"
                 "the write lists and the judge's renders.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string judge = argv[1];
    const std::string mode = argv[2];
    if (mode == "show") {
        const auto& music = opl2bench::showMusic();
        WriteList list{music.writes, music.endSample};
        compareParts(judge, argc > 3 ? argv[3] : ".", list);
    } else if (mode == "random" && argc > 3) {
        const std::string dir = argc > 4 ? argv[4] : ".";
        compareParts(judge, dir, randomTraffic(unsigned(std::stoul(argv[3]))));
    } else if (mode == "log" && argc > 3) {
        const auto [die, landed] = runJudge(judge, argv[3]);
        printFigures("all", compare(renderModel(landed), die));
        if (argc > 5) printSamples(landed, die, std::stoul(argv[4]), std::stoul(argv[5]));
    } else if (mode == "pair" && argc > 4) {
        // The judge renders one list, the model another (a probe of where a write lands).
        const std::vector<int16_t> die = runJudge(judge, argv[3]).first;
        const WriteList model = readLog(argv[4]);
        printFigures("all", compare(renderModel(model), die));
        if (argc > 6) printSamples(model, die, std::stoul(argv[5]), std::stoul(argv[6]));
    } else {
        return usage();
    }
    return 0;
}
