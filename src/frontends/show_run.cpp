#include "frontends/show_run.h"

#include <cstring>

#include "frontends/start_at_gate.h"
#include "pack/program_blocks.h"
#include "show/program_image.h"
#include "vpc/bios/bios_data.h"
#include "vpc/board.h"

namespace frontends {

ShowRunResult runShowOnce(const pack::ShowPack& pack, const RunOptions& options) {
    vpc::BoardConfig config;
    config.machine.profile = options.profile;
    config.machine.dosDirectory = options.dosDirectory;
    config.machine.startTicks = options.startTicks;
    config.machine.trace = options.trace;
    config.machine.timeLimit = options.timeLimit;
    config.machine.stop = options.stop;
    config.soundBlaster = options.soundBlaster;
    config.soundBlasterDma = options.soundBlasterDma;
    vpc::Board board(config);
    vpc::Machine& machine = board.machine();
    for (vpc::Time t : options.keys) machine.pressKey(t, kSpaceKey);
    StartAtGate gate(options.startAt, options.frameSink);
    machine.setFrameSink(options.startAt > 0 && options.frameSink ? &gate : options.frameSink);
    machine.setAudioSink(options.audioSink);

    const pc::ProgramImage image = pack::withPackBlocks(show::programImage(), pack);

    ShowRunResult out;
    machine.setMarkListener([&out](const char* name, int32_t value) {
        if (std::strcmp(name, "bank_refused") == 0) out.bankRefusal = value;
    });
    out.result = machine.run(image);
    out.endTime = machine.now();
    const uint8_t* text = machine.memory().data() + vpc::kTextBase;
    out.textScreen.assign(text, text + 4000);
    const uint16_t cursor = machine.memory().word(vpc::bda::kCursorPositions);
    out.cursorRow = uint8_t(cursor >> 8);
    out.cursorColumn = uint8_t(cursor);
    out.videoMode = machine.vga().mode();
    out.shownUntil = out.endTime;
    if (options.hold > 0 && out.result.end == vpc::RunResult::End::exited) {
        if (options.holdStarts)
            options.holdStarts(machine, out.endTime, out.endTime + options.hold);
        machine.idleUntil(out.endTime + options.hold);
        out.shownUntil = machine.now();
    }
    if (options.afterRun) options.afterRun(machine);
    return out;
}

}  // namespace frontends
