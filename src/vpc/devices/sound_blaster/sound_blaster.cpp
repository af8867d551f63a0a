#include "vpc/devices/sound_blaster/sound_blaster.h"

#include "vpc/machine.h"

namespace vpc {
namespace {

constexpr uint16_t kResetPort = 0x6;
constexpr uint16_t kReadDataPort = 0xA;
constexpr uint16_t kWritePort = 0xC;
constexpr uint16_t kReadStatusPort = 0xE;

// How many data bytes follow each command byte.
uint8_t argumentBytes(uint8_t command) {
    switch (command) {
        case 0x10:
        case 0x40:
            return 1;
        case 0x14:
        case 0x80:
            return 2;
        default:
            return 0;
    }
}

}  // namespace

SoundBlaster::SoundBlaster(Machine& machine, DmaController& dma, int irq, int dmaChannel)
    : machine_(machine), dma_(dma), irq_(irq), dmaChannel_(dmaChannel) {
    sampleEvent_ = machine_.addEventSource([this](Time due) { onSample(due); });
    readyEvent_ = machine_.addEventSource([this](Time) {
        accepting_ = true;
        pushRead(0xAA);
    });
    forcedIrqEvent_ = machine_.addEventSource([this](Time) {
        if (irqLine_) return;
        irqLine_ = true;
        machine_.raiseIrq(irq_);
    });
}

void SoundBlaster::attach(Machine& machine) {
    machine.attachPorts(kFirstPort, kLastPort, this);
    machine.attachAudio(this);
}

void SoundBlaster::portOut(uint16_t port, uint8_t value, Time now) {
    switch (port - kFirstPort) {
        case kResetPort:
            if ((value & 1) && !resetLine_) {
                resetLine_ = true;
                resetStart_ = now;
                resetDsp(now);
            } else if (!(value & 1) && resetLine_) {
                resetLine_ = false;
                // Too short a pulse leaves the DSP waiting for a proper one.
                if (now - resetStart_ >= fromMicroseconds(kResetPulse_us)) {
                    machine_.setEvent(readyEvent_, now + fromMicroseconds(kResetAnswer_us));
                }
            }
            break;
        case kWritePort:
            if (!accepting_ || now < busyUntil_) {
                ++writesLost_;
                machine_.traceEvent("sb_write_lost", {{"value", value}});
                break;
            }
            busyUntil_ = now + nanosecondsToTime(kWriteBusy_ns);
            command(value, now);
            break;
        default:
            break;
    }
}

uint8_t SoundBlaster::portIn(uint16_t port, Time now) {
    switch (port - kFirstPort) {
        case kReadDataPort:
            if (readCount_) {
                lastRead_ = readBuffer_[readHead_];
                readHead_ = uint8_t((readHead_ + 1) % sizeof readBuffer_);
                --readCount_;
            }
            return lastRead_;
        case kWritePort:
            return (!accepting_ || now < busyUntil_) ? 0xFF : 0x7F;
        case kReadStatusPort:
            irqLine_ = false;
            return readCount_ ? 0xFF : 0x7F;
        default:
            return 0xFF;
    }
}

void SoundBlaster::pushRead(uint8_t byte) {
    if (readCount_ == sizeof readBuffer_) return;
    readBuffer_[(readHead_ + readCount_) % sizeof readBuffer_] = byte;
    ++readCount_;
}

void SoundBlaster::resetDsp(Time now) {
    accepting_ = false;
    machine_.setEvent(sampleEvent_, kNever);
    machine_.setEvent(readyEvent_, kNever);
    machine_.setEvent(forcedIrqEvent_, kNever);
    output_ = Output::idle;
    halted_ = false;
    readCount_ = 0;
    argsNeeded_ = argsHave_ = 0;
    command_ = 0;
    irqLine_ = false;
    setDac(128, now);
    setSpeaker(false, now);
    machine_.traceEvent("sb_reset", {});
}

void SoundBlaster::command(uint8_t byte, Time now) {
    if (argsHave_ < argsNeeded_) {
        args_[argsHave_++] = byte;
    } else {
        command_ = byte;
        argsNeeded_ = argumentBytes(byte);
        argsHave_ = 0;
    }
    if (argsHave_ == argsNeeded_) execute(now);
}

void SoundBlaster::execute(Time now) {
    const uint32_t length = uint32_t(args_[0] | (args_[1] << 8)) + 1;
    switch (command_) {
        case 0x10:
            setDac(args_[0], now);
            break;
        case 0x14:
            startOutput(Output::dma, length, now);
            break;
        case 0x40:
            timeConstant_ = args_[0];
            break;
        case 0x80:
            startOutput(Output::silence, length, now);
            break;
        case 0xD0:
            if (output_ != Output::idle && !halted_) {
                halted_ = true;
                machine_.setEvent(sampleEvent_, kNever);
            }
            break;
        case 0xD4:
            if (output_ != Output::idle && halted_) {
                halted_ = false;
                outputStart_ = now;
                outputIndex_ = 0;
                machine_.setEvent(sampleEvent_, now);
            }
            break;
        case 0xD1:
            setSpeaker(true, now);
            break;
        case 0xD3:
            setSpeaker(false, now);
            break;
        case 0xD8:
            pushRead(speakerOn_ ? 0xFF : 0x00);
            break;
        case 0xE1:
            pushRead(kVersionMajor);
            pushRead(kVersionMinor);
            break;
        case 0xF2:
            machine_.setEvent(forcedIrqEvent_, now + fromMicroseconds(10));
            break;
        default:
            break;
    }
}

void SoundBlaster::startOutput(Output kind, uint32_t length, Time now) {
    output_ = kind;
    halted_ = false;
    outputConstant_ = timeConstant_;
    outputStart_ = now;
    outputIndex_ = 0;
    outputLength_ = length;
    outputDone_ = 0;
    machine_.traceEvent(
        "sb_output",
        {{"dma", kind == Output::dma ? 1 : 0}, {"length", length}, {"tc", timeConstant_}});
    if (kind == Output::silence) {
        setDac(128, now);
        outputDone_ = length;
        outputIndex_ = length;
        machine_.setEvent(sampleEvent_, sampleTime(length));
    } else {
        machine_.setEvent(sampleEvent_, now);
    }
}

Time SoundBlaster::sampleTime(uint64_t k) const {
    // One sample lasts 256 - tc microseconds exactly.
    const unsigned __int128 us = (unsigned __int128)k * (256 - outputConstant_);
    return outputStart_ + Time(us * kUnitsPerSecond / 1000000);
}

void SoundBlaster::onSample(Time due) {
    if (output_ == Output::idle || halted_) return;
    if (outputDone_ == outputLength_) {
        finishOutput();
        return;
    }
    uint8_t byte = 0;
    if (dma_.readByte(dmaChannel_, byte)) {
        setDac(byte, due);
        ++outputDone_;
    }
    ++outputIndex_;
    machine_.setEvent(sampleEvent_, sampleTime(outputIndex_));
}

void SoundBlaster::finishOutput() {
    output_ = Output::idle;
    machine_.traceEvent("sb_end", {});
    if (irqLine_) return;  // the last interrupt is not acknowledged: no new edge
    irqLine_ = true;
    machine_.raiseIrq(irq_);
}

void SoundBlaster::setDac(uint8_t level, Time t) {
    dacLevel_ = level;
    recordOutput(t);
}

void SoundBlaster::setSpeaker(bool on, Time t) {
    speakerOn_ = on;
    recordOutput(t);
}

void SoundBlaster::recordOutput(Time t) {
    const int32_t value = speakerOn_ ? (int32_t(dacLevel_) - 128) * kDacStep : 0;
    if (value == heard_) return;
    heard_ = value;
    changes_.push_back(LevelChange{t, value});
}

void SoundBlaster::mixInto(uint64_t firstSample, std::span<int32_t> out) {
    size_t next = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const Time t = Time(firstSample + i) * kAudioSamplePeriod;
        while (next < changes_.size() && changes_[next].t <= t) mixed_ = changes_[next++].value;
        out[i] += mixed_;
    }
    changes_.erase(changes_.begin(), changes_.begin() + long(next));
}

}  // namespace vpc
