#include "frontends/live/live_window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "frontends/live/message_overlay.h"
#include "frontends/live/window_picture.h"
#include "frontends/pc_keys.h"
#include "frontends/quiet_stderr.h"
#include "frontends/text_blink.h"
#include "output/stop_signals.h"
#include "vpc/machine.h"

namespace frontends {
namespace {

constexpr int kAspectWidth = 320;  // the window's size is a multiple of 320 x 240: 4:3
constexpr int kAspectHeight = 240;

}  // namespace

bool LiveWindow::displayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

LiveWindow::LiveWindow(const LiveSettings& settings)
    : pacer_(false, settings.startAt), fullscreen_(settings.fullscreen) {
    // The window's memory is shown as it is (on X11 through shared memory), not through a 3D
    // renderer: the picture changes at most 70 times a second and is scaled here.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Ctrl+C and SIGTERM stay with the program's own stop signals (a clean end, status 130).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Only the display servers the environment names: without one, SDL would take its
    // offscreen driver and play to nobody.
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasX = x && *x, hasWayland = wayland && *wayland;
    if (!std::getenv("SDL_VIDEODRIVER")) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, hasWayland ? (hasX ? "wayland,x11" : "wayland") : "x11");
    }
    int initialised = 0;
    {
        QuietStderr quiet;
        initialised = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    if (initialised != 0) {
        std::string where = hasX ? std::string("DISPLAY=") + x : "";
        if (hasWayland)
            where += std::string(where.empty() ? "" : " or ") + "WAYLAND_DISPLAY=" + wayland;
        throw std::runtime_error("cannot open a window: no display server answers at " + where +
                                 "; render instead: dialtone --render show.mp4 (or --terminal)");
    }
    int scale = settings.scale;
    if (scale <= 0) {
        SDL_DisplayMode mode;
        scale = 3;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
            scale = std::max(
                1, std::min((mode.w * 3 / 4) / kAspectWidth, (mode.h * 3 / 4) / kAspectHeight));
        }
    }
    window_ =
        SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         kAspectWidth * scale, kAspectHeight * scale,
                         SDL_WINDOW_RESIZABLE | (fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!window_) throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
    if (!SDL_GetWindowSurface(window_)) {
        throw std::runtime_error(std::string("cannot draw: ") + SDL_GetError());
    }
    audio_ = std::make_unique<SdlAudioOut>(settings.mute);
    audio_->startAt(settings.startAt);
    if (!audio_->problem().empty()) std::fprintf(stderr, "%s\n", audio_->problem().c_str());
}

LiveWindow::~LiveWindow() {
    audio_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool LiveWindow::pumpEvents(vpc::Machine* machine, bool* keyPressed) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) {
            closed_ = true;
            return false;
        }
        if (e.type == SDL_WINDOWEVENT) {
            const auto what = e.window.event;
            if (what == SDL_WINDOWEVENT_EXPOSED || what == SDL_WINDOWEVENT_SIZE_CHANGED ||
                what == SDL_WINDOWEVENT_RESTORED) {
                needsDraw_ = true;
            }
            continue;
        }
        if (e.type != SDL_KEYDOWN) continue;
        const SDL_Keysym k = e.key.keysym;
        if (k.scancode == SDL_SCANCODE_RETURN && (k.mod & KMOD_ALT)) {
            fullscreen_ = !fullscreen_;
            SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            continue;
        }
        const bool shift = k.mod & KMOD_SHIFT;
        char ch = 0;
        if (k.sym >= 32 && k.sym < 127 && !(k.sym >= 'a' && k.sym <= 'z')) ch = char(k.sym);
        if (const auto key = biosKeyFor(int(k.scancode), ch, shift)) {
            if (machine) machine->pressKey(machine->now(), *key);
            if (keyPressed) *keyPressed = true;
        }
    }
    return true;
}

void LiveWindow::draw(const vpc::Machine& machine, uint64_t frame) {
    renderDisplay(machine, frame, image_);
    drawImage();
}

void LiveWindow::drawImage() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);  // a new one after a resize
    if (!surface) return;
    const PictureRect rect = pictureRectFor(surface->w, surface->h);
    const SDL_PixelFormat* f = surface->format;
    const bool direct = f->BytesPerPixel == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0;
    if (direct) {
        const PixelLayout layout{f->Rshift, f->Gshift, f->Bshift, f->Amask};
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        auto* pixels = static_cast<uint32_t*>(surface->pixels);
        drawPictureInto(image_, layout, pixels, surface->pitch / 4, surface->w, surface->h, rect);
        if (!message_.empty()) {
            drawMessageOverlay(message_, layout, pixels, surface->pitch / 4, surface->w,
                               surface->h);
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    } else {
        // Any other window format: drawn in 32 bits, then converted by SDL.
        converted_.resize(size_t(surface->w) * surface->h);
        drawPictureInto(image_, PixelLayout{}, converted_.data(), surface->w, surface->w,
                        surface->h, rect);
        if (!message_.empty()) {
            drawMessageOverlay(message_, PixelLayout{}, converted_.data(), surface->w, surface->w,
                               surface->h);
        }
        SDL_Surface* from =
            SDL_CreateRGBSurfaceWithFormatFrom(converted_.data(), surface->w, surface->h, 32,
                                               surface->w * 4, SDL_PIXELFORMAT_XRGB8888);
        if (from) {
            SDL_BlitSurface(from, nullptr, surface, nullptr);
            SDL_FreeSurface(from);
        }
    }
    SDL_UpdateWindowSurface(window_);
    needsDraw_ = false;
}

void LiveWindow::present(vpc::Machine& machine, uint64_t frame, vpc::Time t, bool changed) {
    if (!pumpEvents(&machine, nullptr)) throw vpc::PowerOff{};
    if (interruption_ && interruption_()) throw vpc::PowerOff{};
    if (changed || displayBlinks(machine, frame) || frame < 2 || needsDraw_) draw(machine, frame);
    pacer_.keepTo(t, clock_);
}

void LiveWindow::play(std::span<const int16_t> samples, vpc::Time) {
    audio_->play(samples);
}

void LiveWindow::holdFinalScreen(vpc::Machine& machine, uint64_t firstFrame) {
    if (closed_) return;
    for (uint64_t frame = firstFrame;; ++frame) {
        bool key = false;
        if (output::stopSignal() || !pumpEvents(nullptr, &key) || key) return;
        if (interruption_ && interruption_()) return;
        // The held screen changes only with the blink.
        if (frame == firstFrame || blinkEdge(frame) || needsDraw_) draw(machine, frame);
        std::this_thread::sleep_for(
            std::chrono::microseconds(vpc::toMicroseconds(vpc::Vga::frameTime(1))));
    }
}

void LiveWindow::showMessage(const std::string& text) {
    message_ = text;
    if (!closed_) drawImage();
}

bool LiveWindow::idleUntilInterrupted() {
    while (!closed_) {
        if (output::stopSignal() || !pumpEvents(nullptr, nullptr)) return false;
        if (interruption_ && interruption_()) return true;
        if (needsDraw_) drawImage();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void LiveWindow::restart(vpc::Time startAt) {
    pacer_.restart(startAt);
    audio_->restart(startAt);
    message_.clear();
}

}  // namespace frontends
