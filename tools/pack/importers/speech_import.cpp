// Speech from text: espeak-ng, opened as a library on first use and driven synchronously, speaks
// into a buffer at its own rate (22,050 Hz); the WAV importer then resamples and stores it.
#include <dlfcn.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "import_error.h"
#include "importers/sound_import.h"
#include "pack/le_bytes.h"
#include "pack/voc.h"

namespace packtool {
namespace {

std::mutex gSynthesizer;  // espeak-ng keeps its state in globals
int gRate_hz = 0;         // 0: not started yet; -1: it cannot start

// The library's functions, found when a show first asks for speech: the programs that never
// speak (a headless run) start without loading it and the sound servers and X11 it pulls in.
struct Espeak {
    decltype(&espeak_Initialize) initialize = nullptr;
    decltype(&espeak_SetSynthCallback) setSynthCallback = nullptr;
    decltype(&espeak_SetVoiceByName) setVoiceByName = nullptr;
    decltype(&espeak_SetParameter) setParameter = nullptr;
    decltype(&espeak_Synth) synth = nullptr;
    decltype(&espeak_Synchronize) synchronize = nullptr;
};

template <typename F>
bool find(void* library, const char* name, F& f) {
    f = reinterpret_cast<F>(::dlsym(library, name));
    return f != nullptr;
}

const Espeak* espeak() {
    static const Espeak loaded = [] {
        Espeak e;
        void* library = ::dlopen("libespeak-ng.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library) return e;
        if (!find(library, "espeak_Initialize", e.initialize) ||
            !find(library, "espeak_SetSynthCallback", e.setSynthCallback) ||
            !find(library, "espeak_SetVoiceByName", e.setVoiceByName) ||
            !find(library, "espeak_SetParameter", e.setParameter) ||
            !find(library, "espeak_Synth", e.synth) ||
            !find(library, "espeak_Synchronize", e.synchronize)) {
            e.initialize = nullptr;
        }
        return e;
    }();
    return loaded.initialize ? &loaded : nullptr;
}

int collect(short* wav, int count, espeak_EVENT* events) {
    if (wav && count > 0 && events) {
        auto* out = static_cast<std::vector<int16_t>*>(events->user_data);
        out->insert(out->end(), wav, wav + count);
    }
    return 0;  // go on
}

void tag(std::vector<uint8_t>& out, const char* name) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(name[k]));
}

std::vector<uint8_t> wavFile(const std::vector<int16_t>& samples, uint32_t rate_hz) {
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> w;
    w.reserve(44 + dataBytes);
    tag(w, "RIFF");
    pack::appendU32(w, 36 + dataBytes);
    tag(w, "WAVE");
    tag(w, "fmt ");
    pack::appendU32(w, 16);
    pack::appendU16(w, 1);  // PCM
    pack::appendU16(w, 1);  // mono
    pack::appendU32(w, rate_hz);
    pack::appendU32(w, rate_hz * 2);
    pack::appendU16(w, 2);  // bytes per frame
    pack::appendU16(w, 16);
    tag(w, "data");
    pack::appendU32(w, dataBytes);
    for (int16_t v : samples) pack::appendU16(w, static_cast<uint16_t>(v));
    return w;
}

}  // namespace

std::vector<uint8_t> speechAsWav(const SpeechSource& speech, const std::string& name) {
    if (speech.say.empty()) throw ImportError(name, "say is empty: there is nothing to speak");
    std::lock_guard<std::mutex> lock(gSynthesizer);
    const Espeak* es = espeak();
    if (!es) {
        throw ImportError(name,
                          "the espeak-ng speech synthesizer is not installed (libespeak-ng.so.1)");
    }
    if (gRate_hz == 0) {
        gRate_hz = es->initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (gRate_hz <= 0) gRate_hz = -1;
        if (gRate_hz > 0) es->setSynthCallback(collect);
    }
    if (gRate_hz < 0) {
        throw ImportError(name,
                          "the espeak-ng speech synthesizer cannot start (is espeak-ng-data "
                          "installed?)");
    }
    if (es->setVoiceByName(speech.voice.c_str()) != EE_OK) {
        throw ImportError(name, "espeak-ng has no voice \"" + speech.voice +
                                    "\" (espeak-ng --voices lists them)");
    }
    es->setParameter(espeakRATE, speech.speed, 0);
    es->setParameter(espeakPITCH, speech.pitch, 0);
    std::vector<int16_t> samples;
    const espeak_ERROR e = es->synth(speech.say.c_str(), speech.say.size() + 1, 0, POS_CHARACTER, 0,
                                     espeakCHARS_UTF8, nullptr, &samples);
    if (e != EE_OK || es->synchronize() != EE_OK) {
        throw ImportError(name, "espeak-ng could not speak the text");
    }
    if (samples.empty()) throw ImportError(name, "espeak-ng made no sound of the text");
    return wavFile(samples, static_cast<uint32_t>(gRate_hz));
}

std::vector<uint8_t> speakAsVoc(const SpeechSource& speech, uint32_t rate_hz,
                                const std::string& note, const std::string& name) {
    const std::vector<uint8_t> voc = wavToVoc(speechAsWav(speech, name), rate_hz, name);
    // A text block (type 5: a 24-bit length, then the text and a NUL) right after the header.
    const auto length = static_cast<uint32_t>(note.size() + 1);
    std::vector<uint8_t> out(voc.size() + 4 + length, 0);
    std::copy_n(voc.begin(), pack::kVoiceHeaderBytes, out.begin());
    uint8_t* block = out.data() + pack::kVoiceHeaderBytes;
    block[0] = 5;
    for (int k = 0; k < 3; ++k) block[1 + k] = static_cast<uint8_t>(length >> (8 * k));
    std::copy(note.begin(), note.end(), block + 4);
    std::copy(voc.begin() + pack::kVoiceHeaderBytes, voc.end(), block + 4 + length);
    return out;
}

std::string voiceFileText(std::span<const uint8_t> voc) {
    size_t at = pack::kVoiceHeaderBytes;
    while (at + 4 <= voc.size() && voc[at] != 0) {
        const uint32_t length = voc[at + 1] | (voc[at + 2] << 8) | (uint32_t(voc[at + 3]) << 16);
        const size_t body = at + 4;
        if (length > voc.size() - body) break;
        if (voc[at] == 5) {
            const auto* text = reinterpret_cast<const char*>(voc.data() + body);
            return std::string(text, strnlen(text, length));
        }
        at = body + length;
    }
    return "";
}

}  // namespace packtool
