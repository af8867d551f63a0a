#include "vpc/machine.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "vpc/bios/bios_data.h"
#include "vpc/dos/time_of_day.h"

namespace vpc {
namespace {

struct ProgramExit {
    int code;
};
struct TimeLimitReached {};
struct LoadRefused {
    std::string why;
};

constexpr uint16_t kPspSegment = 0x0900;  // the first free paragraph a lean DOS leaves
constexpr uint32_t kIvt = 0;

uint16_t paragraphs(uint32_t bytes) {
    return uint16_t((bytes + 15) / 16);
}

}  // namespace

Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      profile_(config_.profile ? *config_.profile : defaultProfile()),
      vga_(memory_),
      keyboard_(memory_),
      dosFiles_(config_.dosDirectory) {
    const uint64_t hz = profile_.cpu_hz;
    cost_.memoryAccess = cyclesToTime(profile_.memory_access_cycles, hz);
    cost_.loopTurn = cyclesToTime(profile_.loop_turn_cycles, hz);
    cost_.blockMove = cyclesToTime(profile_.block_move_cycles, hz);
    cost_.serviceCall = cyclesToTime(profile_.service_call_cycles, hz);
    cost_.interrupt = cyclesToTime(profile_.interrupt_cycles, hz);
    cost_.farCall = cyclesToTime(profile_.far_call_cycles, hz);
    cost_.port = nanosecondsToTime(profile_.port_access_ns);
    cost_.videoByte = nanosecondsToTime(profile_.video_byte_ns);
    cost_.videoWord = nanosecondsToTime(profile_.video_word_ns);

    // Ties at one instant go to the source added first: the timer, then the keyboard, then the
    // display.
    timerSource_ = scheduler_.add([this](Time due) { onTimerTick(due); });
    keySource_ = scheduler_.add([this](Time due) { onKeyArrival(due); });
    frameSource_ = scheduler_.add([this](Time due) { onFrame(due); });
    limitSource_ = scheduler_.add([](Time) { throw TimeLimitReached{}; });
    attachPorts(0x20, 0x21, &pic_);
    attachPorts(0x3C0, 0x3DF, &vga_);
    powerOnState();
}

Machine::~Machine() {
    if (current_ == this) current_ = nullptr;
}

void Machine::powerOnState() {
    for (int v = 0; v < 256; ++v) {
        memory_.setWord(kIvt + v * 4, rom::kIret.offset);
        memory_.setWord(kIvt + v * 4 + 2, rom::kIret.segment);
    }
    auto setVector = [this](int v, pc::FarProc p) {
        memory_.setWord(kIvt + v * 4, p.offset);
        memory_.setWord(kIvt + v * 4 + 2, p.segment);
    };
    setVector(0x08, rom::kTimerInterrupt);
    setVector(0x09, rom::kKeyboardInterrupt);
    for (int v = 0x0A; v <= 0x0F; ++v) setVector(v, rom::kDefaultIrq);
    registerRoutine(rom::kTimerInterrupt, [this] { biosTimerInterrupt(); });
    registerRoutine(rom::kKeyboardInterrupt, [this] { biosKeyboardInterrupt(); });
    registerRoutine(rom::kDefaultIrq, [this] { pic_.endOfInterrupt(); });
    registerRoutine(rom::kIret, [] {});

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
        load(image);
        image.main();
        result.end = RunResult::End::exited;  // a program that returns ends like one that exits 0
    } catch (const LoadRefused& e) {
        result.end = RunResult::End::loadRefused;
        result.returnCode = 2;
        result.message = e.why;
    } catch (const ProgramExit& e) {
        result.end = RunResult::End::exited;
        result.returnCode = e.code;
    } catch (const PowerOff&) {
        result.end = RunResult::End::poweredOff;
    } catch (const TimeLimitReached&) {
        result.end = RunResult::End::timeLimit;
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

void Machine::load(const pc::ProgramImage& image) {
    if (image.blockCount > pc::kMaxAssetBlocks || image.dataBytes > 0x10000) {
        throw LoadRefused{"the program's layout does not fit real mode"};
    }
    pc::ProgramLoad& load = program_.load;
    load = pc::ProgramLoad{};
    load.storedData = image.storedData;
    load.pspSegment = kPspSegment;
    load.codeSegment = uint16_t(kPspSegment + 0x10);
    load.dataSegment = uint16_t(load.codeSegment + paragraphs(image.codeBytes));
    load.stackSegment = uint16_t(load.dataSegment + paragraphs(image.dataBytes));
    uint32_t next = uint32_t(load.stackSegment) + paragraphs(image.stackBytes);
    uint32_t imageEnd = next * 16;
    for (int b = 0; b < image.blockCount; ++b) {
        const uint32_t size = image.blocks[b].size;
        if (size > 0x10000) throw LoadRefused{"an asset block is larger than 64 KiB"};
        load.blockSegment[b] = uint16_t(next);
        imageEnd = next * 16 + size;
        next += paragraphs(size);
    }
    program_.imageEnd = imageEnd;
    load.frameBufferSegment = paragraphs(imageEnd);
    const uint64_t needed = uint64_t(load.frameBufferSegment) * 16 + image.extraBytes;
    if (needed > kConventionalTop) {
        throw LoadRefused{"not enough memory: the program needs " + std::to_string(needed) +
                          " bytes below 640 KiB and the machine has " +
                          std::to_string(kConventionalTop)};
    }

    uint8_t* psp = memory_.data() + uint32_t(kPspSegment) * 16;
    std::memset(psp, 0, 256);
    psp[0] = 0xCD;  // int 20h, as every PSP begins
    psp[1] = 0x20;
    memory_.setWord(uint32_t(kPspSegment) * 16 + 2, uint16_t(kConventionalTop / 16));

    std::memset(memory_.data() + uint32_t(load.codeSegment) * 16, 0,
                size_t(load.frameBufferSegment - load.codeSegment) * 16);
    for (int b = 0; b < image.blockCount; ++b) {
        if (image.blocks[b].size) {
            std::memcpy(memory_.data() + uint32_t(load.blockSegment[b]) * 16, image.blocks[b].bytes,
                        image.blocks[b].size);
        }
    }
    driverEntry_ = image.driverEntry;
    if (image.construct) image.construct(programData(), load);
}

void* Machine::programData() {
    return memory_.data() + uint32_t(program_.load.dataSegment) * 16;
}

void Machine::pressKey(Time at, uint16_t key) {
    auto pos = std::upper_bound(keysToCome_.begin() + long(nextKey_), keysToCome_.end(), at,
                                [](Time t, const ScheduledKey& k) { return t < k.at; });
    keysToCome_.insert(pos, ScheduledKey{at, key});
    scheduler_.set(keySource_, keysToCome_[nextKey_].at);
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
    const uint16_t key = keysToCome_[nextKey_++].key;
    scheduler_.set(keySource_, nextKey_ < keysToCome_.size() ? keysToCome_[nextKey_].at : kNever);
    emit("key_press", {{"key", key}});
    keyboardLatch_.push_back(key);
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
    const pc::FarPtr handler{memory_.word(kIvt + vector * 4), memory_.word(kIvt + vector * 4 + 2)};
    const bool savedFlag = interruptFlag_;
    interruptFlag_ = false;
    ++interruptDepth_;
    auto it = routines_.find(linear(handler));
    if (it != routines_.end()) it->second();  // an address with no routine behind it: IRET
    --interruptDepth_;
    interruptFlag_ = savedFlag;
}

void Machine::biosTimerInterrupt() {
    uint32_t ticks = memory_.dword(bda::kTickCount) + 1;
    if (ticks >= kTicksPerDay) {
        ticks = 0;
        memory_[bda::kMidnightFlag] = 1;
    }
    memory_.setDword(bda::kTickCount, ticks);
    advance(cost_.memoryAccess * 6);
    emit("tick", {{"bios_ticks", ticks}});
    dispatch(0x1C);
    pic_.endOfInterrupt();
}

void Machine::biosKeyboardInterrupt() {
    advance(cost_.port + cost_.memoryAccess * 8);
    if (!keyboardLatch_.empty()) {
        const uint16_t key = keyboardLatch_.front();
        keyboardLatch_.erase(keyboardLatch_.begin());
        if (!keyboard_.push(key)) emit("key_dropped", {{"key", key}});
    }
    pic_.endOfInterrupt();
    if (!keyboardLatch_.empty()) pic_.raise(1);  // the controller offers the next key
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
// Memory

void Machine::pokeb(pc::FarPtr p, uint8_t value) {
    const uint32_t a = linear(p);
    advance(memoryCost(a, false));
    memory_[a] = value;
    touched(a);
}

void Machine::pokew(pc::FarPtr p, uint16_t value) {
    const uint32_t a = linear(p);
    advance(memoryCost(a, true));
    memory_[a] = uint8_t(value);
    memory_[linear(p + 1)] = uint8_t(value >> 8);
    touched(a);
}

// REP MOVSB / MOVSW: `count` elements of `size` bytes, ascending, each side's offset wrapping
// inside its own segment, in pieces that end where the next event falls.
void Machine::blockMove(pc::FarPtr dst, pc::FarPtr src, uint32_t count, uint32_t size) {
    const bool video = isVideo(linear(dst)) || isVideo(linear(src));
    const Time per = blockCost(video, size);
    uint32_t done = 0;
    while (done < count) {
        const uint32_t n = chunkBefore(count - done, per);
        const uint32_t from = done * size, bytes = n * size;
        const pc::FarPtr d = dst + uint16_t(from), s = src + uint16_t(from);
        // An ascending move over an overlap ahead of the source repeats bytes; only then, and
        // where an offset wraps, does it go byte by byte.
        if (contiguous(d, bytes) && contiguous(s, bytes) &&
            (linear(d) <= linear(s) || linear(d) >= linear(s) + bytes)) {
            std::memmove(memory_.data() + linear(d), memory_.data() + linear(s), bytes);
        } else {
            for (uint32_t i = from; i < from + bytes; ++i) {
                memory_[linear(dst + uint16_t(i))] = memory_[linear(src + uint16_t(i))];
            }
        }
        if (video) vga_.markChanged();
        done += n;
        advance(Time(n) * per);
    }
}

// REP STOSB / STOSW: `count` elements of `size` bytes (the value's low byte first).
void Machine::blockFill(pc::FarPtr dst, uint16_t value, uint32_t count, uint32_t size) {
    const bool video = isVideo(linear(dst));
    const Time per = blockCost(video, size);
    const uint8_t bytesOf[2] = {uint8_t(value), uint8_t(size == 2 ? value >> 8 : value)};
    uint32_t done = 0;
    while (done < count) {
        const uint32_t n = chunkBefore(count - done, per);
        const uint32_t from = done * size, bytes = n * size;
        const pc::FarPtr d = dst + uint16_t(from);
        if (contiguous(d, bytes)) {
            uint8_t* out = memory_.data() + linear(d);
            if (bytesOf[0] == bytesOf[1]) {
                std::memset(out, bytesOf[0], bytes);
            } else {
                for (uint32_t i = 0; i < bytes; ++i) out[i] = bytesOf[i & 1];
            }
        } else {
            for (uint32_t i = from; i < from + bytes; ++i) {
                memory_[linear(dst + uint16_t(i))] = bytesOf[i & 1];
            }
        }
        if (video) vga_.markChanged();
        done += n;
        advance(Time(n) * per);
    }
}

void Machine::copyBytes(pc::FarPtr dst, pc::FarPtr src, uint16_t count) {
    blockMove(dst, src, count, 1);
}
void Machine::copyWords(pc::FarPtr dst, pc::FarPtr src, uint16_t words) {
    blockMove(dst, src, words, 2);
}
void Machine::fillBytes(pc::FarPtr dst, uint8_t value, uint16_t count) {
    blockFill(dst, value, count, 1);
}
void Machine::fillWords(pc::FarPtr dst, uint16_t value, uint16_t words) {
    blockFill(dst, value, words, 2);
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
    if (PortDevice* device = ports_[port & 0x3FF]) device->portOut(port, value, now_);
    // An unmasked line or an end of interrupt may let a held request through at once.
    if (port == 0x20 || port == 0x21) deliverInterrupts();
}

uint8_t Machine::portIn(uint16_t port) {
    advance(cost_.port);
    if (PortDevice* device = ports_[port & 0x3FF]) return device->portIn(port, now_);
    return 0xFF;  // nothing answers: the open bus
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

pc::FarProc Machine::dosGetVector(uint8_t vector) {
    advance(cost_.serviceCall);
    return pc::FarProc{memory_.word(kIvt + vector * 4), memory_.word(kIvt + vector * 4 + 2)};
}

void Machine::dosSetVector(uint8_t vector, pc::FarProc proc) {
    advance(cost_.serviceCall);
    memory_.setWord(kIvt + vector * 4, proc.offset);
    memory_.setWord(kIvt + vector * 4 + 2, proc.segment);
    emit("vector_set", {{"n", vector}, {"segment", proc.segment}, {"offset", proc.offset}});
}

void Machine::endOfInterrupt() {
    portOut(0x20, 0x20);
}

// ---------------------------------------------------------------------------------------------
// BIOS

void Machine::biosSetVideoMode(uint8_t mode) {
    advance(cost_.serviceCall);
    vga_.setMode(mode);
    memory_[bda::kVideoMode] = mode;
    memory_.setWord(bda::kColumns, mode == 0x13 ? 40 : 80);
    for (int page = 0; page < 8; ++page) memory_.setWord(bda::kCursorPositions + page * 2, 0);
    emit("video_mode", {{"mode", mode}});
    // The mode set clears video memory word by word.
    advance(Time(mode == 0x13 ? 32768 : 16384) * std::max(cost_.blockMove, cost_.videoWord));
}

void Machine::biosSetCursor(uint8_t page, uint8_t row, uint8_t column) {
    advance(cost_.serviceCall);
    memory_.setWord(bda::kCursorPositions + (page & 7) * 2, uint16_t(row << 8 | column));
    vga_.markChanged();
    emit("cursor", {{"page", page}, {"row", row}, {"col", column}});
}

void Machine::biosSetDacBlock(uint16_t first, uint16_t count, pc::FarPtr table) {
    advance(cost_.serviceCall);
    std::vector<uint8_t> rgb(size_t(count) * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = memory_[linear(table + uint16_t(i))];
    flushDacBurst();
    if (config_.trace) {
        config_.trace->event(
            now_, "dac_write",
            {{"first", first}, {"count", count}, {"bytes", int(rgb.size())}, {"via", "bios"}});
    }
    vga_.setDacBlock(first, count, rgb.data());
    advance(Time(rgb.size()) * cost_.port);
}

bool Machine::biosKeyWaiting() {
    advance(cost_.serviceCall);
    return keyboard_.waiting();
}

uint16_t Machine::biosReadKey() {
    advance(cost_.serviceCall);
    // The BIOS waits for a key with interrupts enabled.
    while (!keyboard_.waiting()) {
        const bool saved = interruptFlag_;
        interruptsOn();
        spin();
        interruptFlag_ = saved;
    }
    const uint16_t key = *keyboard_.pop();
    emit("key_read", {{"key", key}});
    return key;
}

// ---------------------------------------------------------------------------------------------
// DOS

pc::DosTime Machine::dosGetTime() {
    advance(cost_.serviceCall);
    return timeOfDayFromTicks(memory_.dword(bda::kTickCount));
}

int Machine::dosOpen(const char* name, uint8_t access) {
    advance(cost_.serviceCall);
    std::string text;
    for (int i = 0; i < 128 && name[i]; ++i) text += name[i];
    const int handle = dosFiles_.open(text, access);
    emit("dos_open", {{"name", text.c_str()}, {"mode", access}, {"ok", handle >= 0 ? 1 : 0}});
    return handle;
}

uint32_t Machine::dosSeek(int handle, uint8_t method, int32_t distance) {
    advance(cost_.serviceCall);
    return dosFiles_.seek(handle, method, distance);
}

uint16_t Machine::dosRead(int handle, pc::FarPtr buffer, uint16_t count) {
    advance(cost_.serviceCall);
    std::vector<uint8_t> bytes(count);
    const uint32_t n = dosFiles_.read(handle, bytes.data(), count);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t a = linear(buffer + uint16_t(i));
        memory_[a] = bytes[i];
        touched(a);
    }
    advance(Time(n) * cost_.blockMove);
    return uint16_t(n);
}

void Machine::dosClose(int handle) {
    advance(cost_.serviceCall);
    dosFiles_.close(handle);
}

void Machine::dosTerminate(uint8_t returnCode) {
    advance(cost_.serviceCall);
    dosFiles_.closeAll();
    // The display shows the last picture at the next refresh.
    advance(Vga::frameTime(nextFrame_) - now_);
    emit("exit", {{"code", returnCode}});
    throw ProgramExit{returnCode};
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
