#include "vpc/machine.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "vpc/bios/bios_data.h"
#include "vpc/dos/time_of_day.h"
#include "vpc/pc_binding.h"
#include "vpc/program_loader.h"

namespace vpc {

Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      profile_(config_.profile ? *config_.profile : defaultProfile()),
      vga_(memory_),
      keyboard_(memory_),
      dosFiles_(config_.dosDirectory) {
    const uint64_t hz = profile_.cpu_hz;
    cost_.memoryAccess = cyclesToTime(profile_.memoryAccess_cycles, hz);
    cost_.loopTurn = cyclesToTime(profile_.loopTurn_cycles, hz);
    cost_.blockMove = cyclesToTime(profile_.blockMove_cycles, hz);
    cost_.serviceCall = cyclesToTime(profile_.serviceCall_cycles, hz);
    cost_.interrupt = cyclesToTime(profile_.interrupt_cycles, hz);
    cost_.farCall = cyclesToTime(profile_.farCall_cycles, hz);
    cost_.port = nanosecondsToTime(profile_.portAccess_ns);
    cost_.videoByte = nanosecondsToTime(profile_.videoByte_ns);
    cost_.videoWord = nanosecondsToTime(profile_.videoWord_ns);

    // Ties at one instant go to the source added first: the timer, then the keyboard, then the
    // display.
    timerSource_ = scheduler_.add([this](Time due) { onTimerTick(due); });
    keySource_ = scheduler_.add([this](Time due) { onKeyArrival(due); });
    frameSource_ = scheduler_.add([this](Time due) { onFrame(due); });
    limitSource_ = scheduler_.add([](Time) {
        throw ProgramEnd{RunResult{RunResult::End::timeLimit, 0, {}}};
    });
    // An end of interrupt or a new mask may let a held request through at once.
    pic_.setAfterWrite([this] { deliverInterrupts(); });
    attachPorts(0x20, 0x21, &pic_);
    attachPorts(0x3C0, 0x3DF, &vga_);
    powerOnState();
}

Machine::~Machine() = default;

void Machine::powerOnState() {
    biosPowerOnVectors();
    keyboard_.reset();
    memory_[bda::kVideoMode] = 0x03;
    memory_.setWord(bda::kColumns, 80);
    memory_.setDword(bda::kTickCount, config_.startTicks % kTicksPerDay);
    vga_.setMode(0x03);

    scheduler_.set(timerSource_, kTickPeriod);
    scheduler_.set(frameSource_, Vga::frameTime(nextFrame_));
    if (config_.timeLimit) scheduler_.set(limitSource_, config_.timeLimit);
}

// ---------------------------------------------------------------------------------------------
// Running a program

RunResult Machine::run(const pc::ProgramImage& image) {
    RunResult result;
    const PcBinding binding(*this);
    running_ = true;
    try {
        std::string refusal = loadProgram(memory_, image, program_);
        if (!refusal.empty()) {
            result = RunResult{RunResult::End::loadRefused, 2, std::move(refusal)};
        } else {
            driverEntry_ = image.driverEntry;
            if (image.construct) image.construct(programData(), program_.load);
            image.main();
            result.end = RunResult::End::exited;  // a program that returns exits with 0
        }
    } catch (ProgramEnd& e) {
        result = std::move(e.result);
    } catch (const PowerOff&) {
        result.end = RunResult::End::poweredOff;
    } catch (...) {
        // A sink that could not write: the machine is left as after a switch-off.
        dosFiles_.closeAll();
        running_ = false;
        throw;
    }
    vga_.closeDacBurst(config_.trace);
    flushAudio();
    dosFiles_.closeAll();
    running_ = false;
    return result;
}

void Machine::idleUntil(Time t) {
    if (t <= now_) return;
    Trace* const trace = std::exchange(config_.trace, nullptr);
    scheduler_.cancel(limitSource_);
    const PcBinding binding(*this);
    try {
        advance(t - now_);
    } catch (const PowerOff&) {
    }
    flushAudio();
    config_.trace = trace;
}

void* Machine::programData() {
    return memory_.data() + uint32_t(program_.load.dataSegment) * 16;
}

void Machine::pressKey(Time at, uint16_t key) {
    keyboardController_.press(at, key);
    scheduler_.set(keySource_, keyboardController_.nextArrival());
}

// ---------------------------------------------------------------------------------------------
// The clock and the events

void Machine::advanceThroughEvents(Time cost) {
    Time target = now_ + cost;
    while (scheduler_.next() <= target) {
        const Time remaining = target - std::max(now_, scheduler_.next());
        now_ = std::max(now_, scheduler_.next());
        runDueEvents();
        // Handlers that ran meanwhile took their own time; the rest of this operation follows.
        target = now_ + remaining;
    }
    now_ = target;
}

void Machine::runDueEvents() {
    int source = 0;
    Time due = 0;
    while (scheduler_.takeDue(now_, source, due)) scheduler_.fire(source, due);
}

void Machine::onTimerTick(Time due) {
    scheduler_.set(timerSource_, due + kTickPeriod);
    if (!pic_.raise(0)) emit("tick_lost", {});
    deliverInterrupts();
}

void Machine::onFrame(Time) {
    if (config_.stop && *config_.stop) throw PowerOff{};
    const uint64_t frame = nextFrame_++;
    scheduler_.set(frameSource_, Vga::frameTime(nextFrame_));
    bool changed = vga_.takeChanged();
    if (changed && (config_.trace || frameSink_)) {
        // Rewriting the same bytes changes nothing on the screen; new bytes may still show the
        // same picture (an unused colour changed), which the hash tells.
        changed = vga_.takeBytesChanged();
        const uint64_t hash = changed ? vga_.pictureHash() : lastFrameHash_;
        changed = hash != lastFrameHash_;
        lastFrameHash_ = hash;
        if (changed) {
            char text[20];
            std::snprintf(text, sizeof text, "%016" PRIx64, hash);
            emit("frame", {{"mode", vga_.mode()}, {"hash", text}});
        }
    }
    flushAudio();
    if (frameSink_) frameSink_->present(*this, frame, now_, changed);
}

void Machine::attachPorts(uint16_t first, uint16_t last, PortDevice* device) {
    ports_.attach(first, last, device);
}

void Machine::raiseIrq(int irq) {
    pic_.raise(irq);
    deliverInterrupts();
}

void Machine::flushAudio() {
    const uint64_t end = now_ / kAudioSamplePeriod + 1;  // every sample whose time has come
    if (end <= audioDone_) return;
    const size_t n = size_t(end - audioDone_);
    if (!audioSources_.empty() || audioSink_) {
        mix_.assign(n, 0);
        for (AudioSource* source : audioSources_) source->mixInto(audioDone_, mix_);
        mixOut_.resize(n);
        for (size_t i = 0; i < n; ++i) {
            mixOut_[i] = int16_t(std::clamp<int32_t>(mix_[i], -32768, 32767));
        }
        if (audioSink_) audioSink_->play(mixOut_, now_);
    }
    audioDone_ = end;
}

void Machine::onKeyArrival(Time) {
    const uint16_t key = keyboardController_.arrive();
    scheduler_.set(keySource_, keyboardController_.nextArrival());
    emit("key_press", {{"key", key}});
    pic_.raise(1);
    deliverInterrupts();
}

void Machine::deliverInterrupts() {
    while (interruptFlag_) {
        const int irq = pic_.pending();
        if (irq < 0) return;
        pic_.acknowledge(irq);
        dispatch(uint8_t(8 + irq));
    }
}

void Machine::dispatch(uint8_t vector) {
    advance(cost_.interrupt);
    const bool savedFlag = interruptFlag_;
    interruptFlag_ = false;
    ++interruptDepth_;
    vectors_.call(vector);
    --interruptDepth_;
    interruptFlag_ = savedFlag;
}

void Machine::interruptsOn() {
    interruptFlag_ = true;
    deliverInterrupts();
}

// ---------------------------------------------------------------------------------------------
// Trace

void Machine::emit(const char* ev, std::initializer_list<Trace::Field> fields) {
    if (!config_.trace) return;
    vga_.closeDacBurst(config_.trace);  // its line comes first: the burst began before this
    config_.trace->event(now_, ev, fields);
}

void Machine::mark(const char* name, int32_t value) {
    if (markListener_) markListener_(name, value);
    emit("mark", {{"name", name}, {"value", value}});
}

// ---------------------------------------------------------------------------------------------
// Ports

void Machine::portOut(uint16_t port, uint8_t value) {
    advance(cost_.port);
    PortDevice* const device = ports_.decoded(port);
    if (!device || !device->tracesOwnWrites(port)) {
        emit("port_out", {{"port", port}, {"value", value}});
    }
    if (device) device->portOut(port, value, now_);
}

uint8_t Machine::portIn(uint16_t port) {
    advance(cost_.port);
    if (PortDevice* device = ports_.decoded(port)) return device->portIn(port, now_);
    return 0xFF;  // nothing answers: the open bus
}

// The same reads as a loop of portIn, in strides: while nothing falls due and the device promises
// that the bits cannot change, the reads in between only advance the clock, so they are made in
// one step. The first read that can see a change, or that an event comes before, is made alone.
uint8_t Machine::pollPortWhile(uint16_t port, uint8_t mask, uint8_t expected) {
    for (;;) {
        const uint8_t value = portIn(port);
        if ((value & mask) != expected) return value;
        PortDevice* const device = ports_.decoded(port);
        // The open bus reads 0xFF for ever.
        skipRepeats(cost_.port, std::min(device ? device->steadyUntil(port, mask, now_) : kNever,
                                         scheduler_.next()));
    }
}

void Machine::portOutBlock(uint16_t port, pc::FarPtr src, uint16_t count) {
    for (uint32_t i = 0; i < count; ++i) portOut(port, memory_[linear(src + uint16_t(i))]);
}

// ---------------------------------------------------------------------------------------------
// Interrupt vectors

pc::FarProc Machine::handlerAddress(pc::InterruptHandler handler) {
    return vectors_.handlerAddress(handler, program_.load.codeSegment);
}

void Machine::endOfInterrupt() {
    portOut(0x20, 0x20);
}

// ---------------------------------------------------------------------------------------------
// CPU

void Machine::busyLoop(uint32_t iterations) {
    advance(Time(iterations) * cost_.loopTurn);
}

void Machine::spin() {
    const Time next = scheduler_.next();
    advance((next > now_ ? next - now_ : 0) + cost_.loopTurn);
}

uint16_t Machine::callDriver(uint16_t function, uint16_t value, pc::FarPtr pointer) {
    advance(cost_.farCall);
    emit("driver_call", {{"fn", function},
                         {"value", value},
                         {"segment", pointer.segment},
                         {"offset", pointer.offset}});
    if (!driverEntry_) return 0xFFFF;
    return driverEntry_(function, value, pointer);
}

}  // namespace vpc
