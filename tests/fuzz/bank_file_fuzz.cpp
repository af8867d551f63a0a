// Any bytes as standard.bnk: the program's start-up reads the file from its DOS directory, parses
// the bank, loads and starts the song and plays two seconds of it on the virtual PC (a PC whose
// synthesizer keeps its registers but renders no sound). Whatever the
// file holds, the program ends normally, no asset block but blockBank changes while the file is
// read, and the one file the program asks DOS for, once, is standard.bnk.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/default_pack.h"
#include "music/bank.h"
#include "music/song_loader.h"
#include "music/song_sequencer.h"
#include "pc/pc.h"
#include "program/data_segment.h"
#include "show/tick.h"
#include "support/program_harness.h"
#include "vpc/devices/opl2/opl2_device.h"
#include "vpc/devices/port_device.h"
#include "vpc/time.h"

namespace {

namespace fs = std::filesystem;

// A DOS directory of its own for one input, holding only the bank file; removed after the run
// (libFuzzer ends its process without running exit handlers).
fs::path makeDosDirectory(const uint8_t* data, size_t size) {
    std::string pattern = (fs::temp_directory_path() / "dialtone-bank-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    const fs::path dir(pattern);
    // Writable, as DOS needs it for the open in read-write mode that the loader asks for.
    std::FILE* f = std::fopen((dir / "STANDARD.BNK").c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return dir;
}

// Compares the machine's memory with the pack directly, which costs the program no time.
bool blocksOtherThanBankUnchanged(vpc::Machine& machine, const pack::ShowPack& pack) {
    for (int b = 0; b < assets::kBlockCount; ++b) {
        if (b == assets::blockBank) continue;
        const std::vector<uint8_t>& stored = pack.blocks[b];
        const uint8_t* at = machine.memory().data() + uint32_t(show::ds().blockSegment[b]) * 16;
        if (!stored.empty() && std::memcmp(at, stored.data(), stored.size()) != 0) return false;
    }
    return true;
}

// The synthesizer's ports without the synthesizer: the address latch and the registers the
// program writes, no sound rendered (rendering two seconds of it made each input take a tenth
// of a second). What the song's start does to the chip is its register writes.
class RegistersOnly : public vpc::PortDevice {
  public:
    void portOut(uint16_t port, uint8_t value, vpc::Time) override {
        if (port == vpc::Opl2Device::kAddressPort) {
            address_ = value;
        } else {
            registers_[address_] = value;
        }
    }
    uint8_t portIn(uint16_t port, vpc::Time) override {
        return port == vpc::Opl2Device::kAddressPort ? 0x00 : 0xFF;  // no timer has expired
    }

  private:
    uint8_t address_ = 0;
    uint8_t registers_[256] = {};
};

// Keeps only the names the program asks DOS to open; the rest of the trace is not needed here.
class OpenedNames : public vpc::Trace {
  public:
    void event(vpc::Time, const char* ev, std::initializer_list<Field> fields) override {
        if (std::strcmp(ev, "dos_open") != 0) return;
        for (const Field& f : fields) {
            if (std::strcmp(f.name, "name") == 0 && f.text) names.emplace_back(f.text);
        }
    }
    std::vector<std::string> names;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path dir = makeDosDirectory(data, size);
    testing_support::ProgramHarness harness;
    harness.pack = assets::defaultPack();
    harness.config.dosDirectory = dir;
    harness.board.mixSynthesizer = false;
    harness.board.soundBlaster = false;  // the bank's reading and the song's start use no card
    RegistersOnly opl2;
    harness.beforeRun = [&](vpc::Machine& machine) {
        machine.attachPorts(vpc::Opl2Device::kAddressPort, vpc::Opl2Device::kDataPort, &opl2);
    };
    OpenedNames opened;
    harness.config.trace = &opened;
    harness.config.timeLimit = vpc::fromSeconds(30);  // a start-up that never ends is a fault
    harness.expectedEnd = std::nullopt;               // checked below, by aborting
    bool blocksKept = false;
    const testing_support::ProgramRun run = harness.run([&](vpc::Machine& machine) {
        show::ds().tick.songRunning = 0;
        music::loadBankFile();
        blocksKept = blocksOtherThanBankUnchanged(machine, harness.pack);
        music::parseBank();
        music::loadSong();
        music::startSong();
        show::installTickHook();
        show::ds().tick.songRunning = 1;
        show::waitTicks(36);
        show::restoreTickHook();
        music::rewindSong();
        music::rewindSong();
    });
    fs::remove_all(dir);
    if (run.result.end != vpc::RunResult::End::exited || run.result.returnCode != 0) std::abort();
    if (!blocksKept) std::abort();
    if (opened.names.size() != 1 || ::strcasecmp(opened.names[0].c_str(), "standard.bnk") != 0)
        std::abort();
    return 0;
}
