#include "frontends/show_run.h"

#include <cstring>
#include <optional>

#include "frontends/start_at_gate.h"
#include "pack/program_blocks.h"
#include "show/program_image.h"
#include "vpc/bios/bios_data.h"
#include "vpc/devices/opl2/opl2_audio.h"
#include "vpc/devices/opl2/opl2_device.h"
#include "vpc/devices/sound_blaster/dma_controller.h"
#include "vpc/devices/sound_blaster/sound_blaster.h"

namespace frontends {

ShowRunResult runShowOnce(const pack::ShowPack& pack, const RunOptions& options) {
    vpc::MachineConfig config;
    config.profile = options.profile;
    config.dosDirectory = options.dosDirectory;
    config.startTicks = options.startTicks;
    config.trace = options.trace;
    config.timeLimit = options.timeLimit;
    config.stop = options.stop;
    vpc::Machine machine(config);
    for (vpc::Time t : options.keys) machine.pressKey(t, kSpaceKey);
    StartAtGate gate(options.startAt, options.frameSink);
    machine.setFrameSink(options.startAt > 0 && options.frameSink ? &gate : options.frameSink);
    machine.setAudioSink(options.audioSink);

    // The FM synthesizer at 0x388.
    vpc::Opl2Device opl2;
    vpc::Opl2Audio opl2Audio(opl2);
    machine.attachPorts(vpc::Opl2Device::kAddressPort, vpc::Opl2Device::kDataPort, &opl2);
    machine.attachAudio(&opl2Audio);

    // The DMA controller of the main board, and the Sound Blaster at 0x220 (IRQ 7, DMA 1).
    vpc::DmaController dma(machine.memory());
    dma.attach(machine);
    std::optional<vpc::SoundBlaster> soundBlaster;
    if (options.soundBlaster) soundBlaster.emplace(machine, dma).attach(machine);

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
    if (options.afterRun) options.afterRun(machine);
    return out;
}

}  // namespace frontends
