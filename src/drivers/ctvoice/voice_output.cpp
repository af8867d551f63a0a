#include "drivers/ctvoice/voice_output.h"

#include "drivers/ctvoice/card_io.h"
#include "drivers/ctvoice/ctvoice.h"
#include "formats/voice_file.h"

namespace drivers {
namespace {

constexpr uint32_t kSegmentEnd = 0x10000;
constexpr uint16_t kStatusPlaying = 0xFFFF;
// A segment holds at most this many blocks (4 bytes each): more steps in one walk without
// anything to play means the blocks loop on themselves.
constexpr uint32_t kMaxBlockSteps = kSegmentEnd / 4 + 1;

void setStatus(uint16_t value) {
    CtVoiceState& s = ctVoiceState();
    if (s.statusWordSet) pc::pokew(s.statusWord, value);
}

uint8_t dataByte(uint32_t offset) {
    return pc::peekb(pc::FarPtr{uint16_t(offset), ctVoiceState().segment});
}

// The clip's segment as bytes, for the voice-file grammar.
struct SegmentBytes {
    uint8_t operator[](uint32_t offset) const { return dataByte(offset); }
};

uint16_t dataWord(uint32_t offset) {
    return formats::readU16(SegmentBytes{}, offset);
}

void setTimeConstant(uint8_t tc) {
    CtVoiceState& s = ctVoiceState();
    s.timeConstant = tc;
    s.haveSound = 1;
    dspWrite(kDspTimeConstant);
    dspWrite(tc);
}

// Hands the card the next run of samples of the current sound block, up to the end of the
// 64 KiB physical page they lie in.
void playPiece() {
    CtVoiceState& s = ctVoiceState();
    const uint32_t physical = (uint32_t{s.segment} << 4) + s.pieceOffset;
    const uint32_t pageRoom = 0x10000 - (physical & 0xFFFF);
    const uint32_t count = s.samplesLeft < pageRoom ? s.samplesLeft : pageRoom;
    dmaStart(physical & 0xFFFFF, count);
    dspWrite(kDspDmaOutput8);
    dspWrite(uint8_t(count - 1));
    dspWrite(uint8_t((count - 1) >> 8));
    s.samplesLeft -= count;
    s.pieceOffset += count;
    s.pieceSinceRepeat = 1;
}

// The silence's own rate is not the sound's: a continuation after it goes back to the sound's.
void playSilence(uint16_t lengthMinusOne, uint8_t tc) {
    dspWrite(kDspTimeConstant);
    dspWrite(tc);
    dspWrite(kDspSilence);
    dspWrite(uint8_t(lengthMinusOne));
    dspWrite(uint8_t(lengthMinusOne >> 8));
    ctVoiceState().pieceSinceRepeat = 1;
}

// Starts a sound block's samples: `count` bytes from `offset` at `tc`.
void beginSound(uint32_t offset, uint32_t count, uint8_t tc) {
    CtVoiceState& s = ctVoiceState();
    setTimeConstant(tc);
    s.pieceOffset = offset;
    s.samplesLeft = count;
}

// 256 - 1,000,000 / rate, rounded; false for rates the 8-bit time constant cannot express.
bool timeConstantForRate(uint32_t rate_hz, uint8_t& tc) {
    if (rate_hz < 3907 || rate_hz > 1000000) return false;
    tc = uint8_t(256 - formats::voicePeriod_us(rate_hz));
    return true;
}

// A sound block (type 1) at `body`: its samples at its own time constant, or at the one a
// type-8 block set before it; false when the card cannot play it.
bool beginSoundBlock(uint32_t body, uint32_t length) {
    CtVoiceState& s = ctVoiceState();
    if (length < formats::kVoiceSoundHeadBytes) return false;
    uint8_t tc = dataByte(body);
    uint8_t pack = dataByte(body + 1);
    if (s.extendedSet) {
        tc = s.extendedConstant;
        pack = s.extendedPack;
        s.extendedSet = 0;
    }
    if (pack != formats::kVoicePackUnsigned8) return false;  // packed samples
    beginSound(body + formats::kVoiceSoundHeadBytes, length - formats::kVoiceSoundHeadBytes, tc);
    return true;
}

// A sound block with its rate in hertz (type 9); only 8-bit unsigned mono can play.
bool beginSoundAtRate(uint32_t body, uint32_t length) {
    if (length < formats::kVoiceRateHeadBytes) return false;
    const uint32_t rate = formats::readU32(SegmentBytes{}, body);
    const uint8_t bits = dataByte(body + formats::kVoiceRateBitsAt);
    const uint8_t channels = dataByte(body + formats::kVoiceRateChannelsAt);
    const uint16_t codec = dataWord(body + formats::kVoiceRateCodecAt);
    uint8_t tc = 0;
    if (bits != 8 || channels != 1 || codec != 0) return false;
    if (!timeConstantForRate(rate, tc)) return false;
    beginSound(body + formats::kVoiceRateHeadBytes, length - formats::kVoiceRateHeadBytes, tc);
    return true;
}

// The end of a repeat: back to its start while repeats are left. A loop with nothing to play in
// it would spin for ever: it ends instead.
void endRepeat() {
    CtVoiceState& s = ctVoiceState();
    if (s.repeating && s.repeatsLeft != 0 && s.pieceSinceRepeat) {
        if (s.repeatsLeft != formats::kVoiceRepeatForEver) --s.repeatsLeft;
        s.nextBlock = s.repeatStart;
        s.pieceSinceRepeat = 0;
    } else {
        s.repeating = 0;
    }
}

// Walks on from s.nextBlock until something plays; false when the output has to end.
bool handOverNext() {
    CtVoiceState& s = ctVoiceState();
    for (uint32_t steps = 0; steps < kMaxBlockSteps; ++steps) {
        if (s.samplesLeft) {
            playPiece();
            return true;
        }
        formats::VoiceBlockHead head;
        // A block that runs past the data it was given ends the output.
        if (!formats::readVoiceBlockHead(SegmentBytes{}, s.nextBlock, kSegmentEnd, head)) {
            return false;
        }
        if (head.type == formats::voiceTerminator) return false;
        const uint32_t length = head.length;
        const uint32_t body = head.body;
        s.nextBlock = body + length;
        switch (head.type) {
            case formats::voiceSound:
                if (!beginSoundBlock(body, length)) return false;
                break;
            case formats::voiceContinuation:
                if (!s.haveSound) return false;
                setTimeConstant(s.timeConstant);
                s.pieceOffset = body;
                s.samplesLeft = length;
                break;
            case formats::voiceSilence:
                if (length < formats::kVoiceSilenceBytes) return false;
                playSilence(dataWord(body), dataByte(body + formats::kVoiceSilenceConstantAt));
                return true;
            case formats::voiceRepeat:
                if (length < formats::kVoiceRepeatBytes) return false;
                s.repeating = 1;
                s.repeatsLeft = dataWord(body);
                s.repeatStart = s.nextBlock;
                s.pieceSinceRepeat = 0;
                break;
            case formats::voiceRepeatEnd:
                endRepeat();
                break;
            case formats::voiceExtended:
                if (length < formats::kVoiceExtendedBytes) return false;
                if (dataByte(body + formats::kVoiceExtendedModeAt) != 0) return false;  // stereo
                s.extendedConstant = uint8_t(dataWord(body) >> 8);
                s.extendedPack = dataByte(body + formats::kVoiceExtendedPackAt);
                s.extendedSet = 1;
                break;
            case formats::voiceSoundAtRate:
                if (!beginSoundAtRate(body, length)) return false;
                break;
            default:
                break;  // markers, text and unknown blocks are passed over
        }
    }
    return false;
}

void endOutput() {
    CtVoiceState& s = ctVoiceState();
    s.playing = 0;
    s.samplesLeft = 0;
    setStatus(0);
}

}  // namespace

void stopVoiceOutput() {
    CtVoiceState& s = ctVoiceState();
    if (!s.playing) return;
    pc::interruptsOff();
    dspWrite(kDspHaltDma);
    dmaMask();
    pc::portIn(kDspReadStatus);  // drop an interrupt the card may be signalling
    endOutput();
    // An interrupt of the stopped output that waited meanwhile arrives now and finds nothing
    // playing.
    pc::interruptsOn();
}

void startVoiceOutput(pc::FarPtr first) {
    stopVoiceOutput();
    CtVoiceState& s = ctVoiceState();
    pc::interruptsOff();
    s.segment = first.segment;
    s.nextBlock = first.offset;
    s.samplesLeft = 0;
    s.haveSound = 0;
    s.extendedSet = 0;
    s.repeating = 0;
    s.pieceSinceRepeat = 0;
    s.playing = 1;
    setStatus(kStatusPlaying);
    if (!handOverNext()) endOutput();
    pc::interruptsOn();
}

void nextVoicePiece() {
    if (!ctVoiceState().playing) return;
    if (!handOverNext()) endOutput();
}

}  // namespace drivers
