// The virtual PC: one clock, the event scheduler, memory, the interrupt controller, the timer,
// the display, the keyboard, BIOS and DOS services, and the program that runs on it. The program
// runs straight through on the caller's thread; every machine operation charges the time it
// takes on the selected profile and first runs whatever falls due before it ends (timer ticks,
// display frames, keys), delivering interrupts at their exact time while the interrupt flag is
// set and holding them while it is clear.
#pragma once

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/program.h"
#include "vpc/audio/audio_source.h"
#include "vpc/bios/keyboard_buffer.h"
#include "vpc/devices/keyboard_controller.h"
#include "vpc/devices/vga.h"
#include "vpc/dos/dos_files.h"
#include "vpc/interrupt_controller.h"
#include "vpc/interrupt_vectors.h"
#include "vpc/memory.h"
#include "vpc/port_map.h"
#include "vpc/profile.h"
#include "vpc/program_loader.h"
#include "vpc/run_result.h"
#include "vpc/scheduler.h"
#include "vpc/sinks.h"
#include "vpc/time.h"
#include "vpc/trace.h"

namespace vpc {

struct MachineConfig {
    const Profile* profile = nullptr;  // null: the default profile
    std::filesystem::path dosDirectory = ".";
    uint32_t startTicks = 0;  // the BIOS tick count (time of day) at power-on
    Trace* trace = nullptr;
    Time timeLimit = 0;  // switch off when the clock reaches it; 0: no limit
    // When it holds a non-zero value (a stop signal came), the machine switches off at the next
    // display frame.
    const volatile std::sig_atomic_t* stop = nullptr;
};

class Machine {
  public:
    explicit Machine(MachineConfig config = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Loads the program and runs it until it terminates, the machine is switched off or the time
    // limit is reached, and says which (vpc/run_result.h: the pc.h call that ends the program
    // does not return to it). One run per machine.
    RunResult run(const pc::ProgramImage& image);
    // After the run: the clock goes on to `t` at the DOS prompt, the display refreshing and the
    // sound devices playing out what they hold, with nothing traced and no time limit. A sink
    // that throws PowerOff ends it early.
    void idleUntil(Time t);

    // Keys arrive through the keyboard controller and IRQ 1 at virtual time `at`.
    void pressKey(Time at, uint16_t key);
    void setFrameSink(FrameSink* sink) { frameSink_ = sink; }
    void setAudioSink(AudioSink* sink) { audioSink_ = sink; }
    // Sees every label the program puts on its progress (pc::mark), traced or not.
    void setMarkListener(std::function<void(const char* name, int32_t value)> listener) {
        markListener_ = std::move(listener);
    }

    // Devices plug in here before the run: I/O ports [first, last] (ISA decodes 10 bits), a
    // sound output, a timed event of their own, an interrupt request line.
    void attachPorts(uint16_t first, uint16_t last, PortDevice* device);
    void attachAudio(AudioSource* source) { audioSources_.push_back(source); }
    int addEventSource(Scheduler::Fire fire) { return scheduler_.add(std::move(fire)); }
    void setEvent(int source, Time due) { scheduler_.set(source, due); }
    void raiseIrq(int irq);
    // Mixes the sound of every device up to now and hands it to the audio sink.
    void flushAudio();
    uint64_t audioSamplesDone() const { return audioDone_; }
    // Lets a device label what it does in the trace.
    void traceEvent(const char* ev, std::initializer_list<Trace::Field> fields) {
        emit(ev, fields);
    }

    Time now() const { return now_; }
    const Profile& profile() const { return profile_; }
    Memory& memory() { return memory_; }
    const Memory& memory() const { return memory_; }
    Vga& vga() { return vga_; }
    const Vga& vga() const { return vga_; }
    InterruptController& pic() { return pic_; }
    KeyboardBuffer& keyboard() { return keyboard_; }
    const LoadedProgram& program() const { return program_; }

    // --- pc.h services ---
    uint8_t peekb(pc::FarPtr p) {
        const uint32_t a = linear(p);
        advance(memoryCost(a, false));
        return memory_[a];
    }
    void pokeb(pc::FarPtr p, uint8_t value);
    uint16_t peekw(pc::FarPtr p) {
        const uint32_t a = linear(p);
        advance(memoryCost(a, true));
        return uint16_t(memory_[a] | (memory_[linear(p + 1)] << 8));
    }
    void pokew(pc::FarPtr p, uint16_t value);
    void copyBytes(pc::FarPtr dst, pc::FarPtr src, uint16_t count);
    void copyWords(pc::FarPtr dst, pc::FarPtr src, uint16_t words);
    void fillBytes(pc::FarPtr dst, uint8_t value, uint16_t count);
    void fillWords(pc::FarPtr dst, uint16_t value, uint16_t words);
    uint16_t dataSegment() const { return program_.load.dataSegment; }
    void* programData();

    void portOut(uint16_t port, uint8_t value);
    uint8_t portIn(uint16_t port);
    uint8_t pollPortWhile(uint16_t port, uint8_t mask, uint8_t expected);
    void portOutBlock(uint16_t port, pc::FarPtr src, uint16_t count);

    void interruptsOff() { interruptFlag_ = false; }
    void interruptsOn();
    pc::FarProc handlerAddress(pc::InterruptHandler handler);
    pc::FarProc dosGetVector(uint8_t vector);
    void dosSetVector(uint8_t vector, pc::FarProc proc);
    void endOfInterrupt();

    void biosSetVideoMode(uint8_t mode);
    void biosSetCursor(uint8_t page, uint8_t row, uint8_t column);
    void biosSetDacBlock(uint16_t first, uint16_t count, pc::FarPtr table);
    bool biosKeyWaiting();
    uint16_t biosReadKey();

    pc::DosTime dosGetTime();
    pc::DosTime dosPollTimeUntilChanged(pc::DosTime last);
    int dosOpen(const char* name, uint8_t access);
    uint32_t dosSeek(int handle, uint8_t method, int32_t distance);
    uint16_t dosRead(int handle, pc::FarPtr buffer, uint16_t count);
    void dosClose(int handle);
    // Ends the program: throws ProgramEnd (vpc/run_result.h), which Machine::run catches.
    [[noreturn]] void dosTerminate(uint8_t returnCode);

    void busyLoop(uint32_t iterations);
    void spin();
    bool pushKeepsOldSp() const { return profile_.pushKeepsOldSp; }
    uint16_t callDriver(uint16_t function, uint16_t value, pc::FarPtr pointer);
    void mark(const char* name, int32_t value);

  private:
    struct Costs {
        Time memoryAccess = 0, loopTurn = 0, blockMove = 0, serviceCall = 0, interrupt = 0,
             farCall = 0, port = 0, videoByte = 0, videoWord = 0;
    };

    // The clock: run everything due up to now + cost, then stand at now + cost.
    void advance(Time cost) {
        const Time target = now_ + cost;
        if (scheduler_.next() > target) {  // nothing falls due meanwhile
            now_ = target;
            return;
        }
        advanceThroughEvents(cost);
    }
    void advanceThroughEvents(Time cost);
    // A wait that repeats one operation of `cost` whose outcome cannot change before `until`
    // (no event falls due, no device changes): the repeats that end before it, in one step.
    void skipRepeats(Time cost, Time until) {
        if (cost > 0 && until != kNever && until > now_ + cost) {
            now_ += (until - now_ - 1) / cost * cost;
        }
    }
    void runDueEvents();
    void deliverInterrupts();
    void dispatch(uint8_t vector);  // INT n or an acknowledged IRQ: flags saved, IF cleared

    void onTimerTick(Time due);
    void onFrame(Time due);
    void onKeyArrival(Time due);
    // The BIOS (bios/bios_services.cpp).
    void biosPowerOnVectors();
    void biosTimerInterrupt();
    void biosKeyboardInterrupt();

    void powerOnState();
    void emit(const char* ev, std::initializer_list<Trace::Field> fields);
    Time memoryCost(uint32_t address, bool word) const {
        if (isVideo(address)) return word ? cost_.videoWord : cost_.videoByte;
        return cost_.memoryAccess;
    }
    // How many of `n` elements of a block move, `per` each, run before the next event falls due
    // (the move stops there to let it run); all of them when none falls due meanwhile.
    void blockMove(pc::FarPtr dst, pc::FarPtr src, uint32_t count, uint32_t size);
    void blockFill(pc::FarPtr dst, uint16_t value, uint32_t count, uint32_t size);
    // One element of a block move or fill: the CPU's own time, or the video card's when it is
    // slower.
    Time blockCost(bool video, uint32_t size) const {
        if (!video) return cost_.blockMove;
        return std::max(cost_.blockMove, size == 2 ? cost_.videoWord : cost_.videoByte);
    }
    uint32_t chunkBefore(uint32_t n, Time per) const {
        const Time next = scheduler_.next();
        if (per == 0 || next <= now_ || now_ + Time(n) * per < next) return n;
        return uint32_t(std::min<uint64_t>(n, (next - now_) / per + 1));
    }
    // Whether `count` bytes from `start` lie in one piece of memory (no offset or 1 MiB wrap).
    static bool contiguous(pc::FarPtr start, uint32_t count) {
        return uint32_t(start.offset) + count <= 0x10000 && linear(start) + count <= kMemoryBytes;
    }
    void touched(uint32_t address) {
        if (isVideo(address)) vga_.markChanged();
    }

    MachineConfig config_;
    Profile profile_;
    Costs cost_;
    Time now_ = 0;
    Scheduler scheduler_;
    int timerSource_ = -1, frameSource_ = -1, keySource_ = -1, limitSource_ = -1;
    uint64_t nextFrame_ = 1;
    uint64_t lastFrameHash_ = 0;

    Memory memory_;
    InterruptVectors vectors_{memory_};
    PortMap ports_;
    InterruptController pic_;
    Vga vga_;
    KeyboardBuffer keyboard_;
    DosFiles dosFiles_;
    bool interruptFlag_ = true;
    int interruptDepth_ = 0;

    KeyboardController keyboardController_;
    // The last time of day DOS worked out, and the tick count it is for.
    struct DosTimeCache {
        bool valid = false;
        uint32_t ticks = 0;
        pc::DosTime time;
    };
    DosTimeCache dosTime_;

    LoadedProgram program_;
    pc::DriverEntry driverEntry_ = nullptr;
    FrameSink* frameSink_ = nullptr;
    AudioSink* audioSink_ = nullptr;
    std::function<void(const char*, int32_t)> markListener_;
    std::vector<AudioSource*> audioSources_;
    uint64_t audioDone_ = 0;
    std::vector<int32_t> mix_;
    std::vector<int16_t> mixOut_;
    bool running_ = false;
};

}  // namespace vpc
