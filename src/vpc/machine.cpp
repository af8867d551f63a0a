#include "vpc/machine.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "vpc/bios/bios_data.h"
#include "vpc/dos/time_of_day.h"
#include "vpc/interrupt_vectors.h"
#include "vpc/program_loader.h"

namespace vpc {
namespace {}  // namespace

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
    attachPorts(0x20, 0x21, &pic_);
    attachPorts(0x3C0, 0x3DF, &vga_);
    powerOnState();
}

Machine::~Machine() {
    if (current_ == this) current_ = nullptr;
}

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

void Machine::registerRoutine(pc::FarProc where, std::function<void()> routine) {
    routines_[linear(pc::FarPtr{where.offset, where.segment})] = std::move(routine);
}

// ---------------------------------------------------------------------------------------------
// Running a program

RunResult Machine::run(const pc::ProgramImage& image) {
    RunResult result;
    Machine* previous = current_;
    current_ = this;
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
        current_ = previous;
        throw;
    }
    flushDacBurst();
    flushAudio();
    dosFiles_.closeAll();
    running_ = false;
    current_ = previous;
    return result;
}

void Machine::idleUntil(Time t) {
    if (t <= now_) return;
    Trace* const trace = std::exchange(config_.trace, nullptr);
    scheduler_.cancel(limitSource_);
    Machine* previous = current_;
    current_ = this;
    try {
        advance(t - now_);
    } catch (const PowerOff&) {
    }
    flushAudio();
    current_ = previous;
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
    for (uint32_t p = first; p <= last && p < ports_.size(); ++p) ports_[p] = device;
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
    const pc::FarProc vectorTo = readVector(memory_, vector);
    const pc::FarPtr handler{vectorTo.offset, vectorTo.segment};
    const bool savedFlag = interruptFlag_;
    interruptFlag_ = false;
    ++interruptDepth_;
    auto it = routines_.find(linear(handler));
    if (it != routines_.end()) it->second();  // an address with no routine behind it: IRET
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
    flushDacBurst();
    config_.trace->event(now_, ev, fields);
}

void Machine::flushDacBurst() {
    if (!dacBurst_.open) return;
    dacBurst_.open = false;
    if (config_.trace) {
        config_.trace->event(dacBurst_.t, "dac_write",
                             {{"first", dacBurst_.first},
                              {"count", (dacBurst_.bytes + 2) / 3},
                              {"bytes", dacBurst_.bytes}});
    }
}

void Machine::mark(const char* name, int32_t value) {
    if (markListener_) markListener_(name, value);
    emit("mark", {{"name", name}, {"value", value}});
}

// ---------------------------------------------------------------------------------------------
// Ports

void Machine::portOut(uint16_t port, uint8_t value) {
    advance(cost_.port);
    if (port == 0x3C9) {
        if (!dacBurst_.open) {
            dacBurst_ = DacBurst{true, now_, vga_.dacWriteIndex(), 0};
        }
        ++dacBurst_.bytes;
    } else {
        emit("port_out", {{"port", port}, {"value", value}});
    }
    if (PortDevice* device = decoded(port)) device->portOut(port, value, now_);
    // An unmasked line or an end of interrupt may let a held request through at once.
    if (port == 0x20 || port == 0x21) deliverInterrupts();
}

uint8_t Machine::portIn(uint16_t port) {
    advance(cost_.port);
    if (PortDevice* device = decoded(port)) return device->portIn(port, now_);
    return 0xFF;  // nothing answers: the open bus
}

// The same reads as a loop of portIn, in strides: while nothing falls due and the device promises
// that the bits cannot change, the reads in between only advance the clock, so they are made in
// one step. The first read that can see a change, or that an event comes before, is made alone.
uint8_t Machine::pollPortWhile(uint16_t port, uint8_t mask, uint8_t expected) {
    for (;;) {
        const uint8_t value = portIn(port);
        if ((value & mask) != expected) return value;
        PortDevice* const device = decoded(port);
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
    auto it = handlerAddresses_.find(handler);
    if (it != handlerAddresses_.end()) return it->second;
    const pc::FarProc where{nextHandlerOffset_, program_.load.codeSegment};
    nextHandlerOffset_ = uint16_t(nextHandlerOffset_ + 0x10);
    handlerAddresses_[handler] = where;
    registerRoutine(where, handler);
    return where;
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
