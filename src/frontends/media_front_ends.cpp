// The media library's front ends in the table: the window, the terminal player and the render.
// Built into the media program as an object library (see CMakeLists.txt), so that these
// registrations are linked whether or not anything names them.
#include <unistd.h>

#include "frontends/front_end.h"
#include "frontends/live/live_window.h"
#include "frontends/render/render_sink.h"
#include "frontends/terminal/terminal_player.h"

namespace frontends {
namespace {

class Window final : public FrontEnd, public Viewer {
  public:
    explicit Window(const FrontEndRequest& r)
        : live_(LiveSettings{r.title, r.mute, r.fullscreen, r.scale, r.startAt}) {}

    void attach(RunOptions& options, FrameTee& frames, AudioTee& sound) override {
        frames.add(&live_);
        sound.add(&live_);
        options.timeLimit = 0;  // a person is watching: the window's close ends it
        options.afterRun = [this](vpc::Machine& m) { holdAfterRun(m); };
    }
    Viewer* viewer() override { return this; }

    void setInterruption(std::function<bool()> interrupted) override {
        live_.setInterruption(std::move(interrupted));
    }
    void restart(vpc::Time startAt) override { live_.restart(startAt); }
    void holdAfterRun(vpc::Machine& m) override {
        live_.holdFinalScreen(m, vpc::Vga::frameAtOrAfter(m.now()));
    }
    void showProblem(const std::string& text) override { live_.showMessage(text); }
    bool problemOnStderr() const override { return true; }
    bool idleUntilInterrupted() override { return live_.idleUntilInterrupted(); }

  private:
    LiveWindow live_;
};

class Terminal final : public FrontEnd, public Viewer {
  public:
    explicit Terminal(const FrontEndRequest& r)
        : player_(std::make_unique<TerminalPlayer>(r.mute, r.startAt)) {}

    void attach(RunOptions& options, FrameTee& frames, AudioTee& sound) override {
        frames.add(player_.get());
        sound.add(player_.get());
        options.timeLimit = 0;
        options.afterRun = [this](vpc::Machine&) { close(); };
    }
    void close() override { player_.reset(); }  // the terminal as it was
    Viewer* viewer() override { return this; }

    void setInterruption(std::function<bool()> interrupted) override {
        player_->setInterruption(std::move(interrupted));
    }
    void restart(vpc::Time startAt) override { player_->restart(startAt); }
    // The terminal keeps the exit screen up, watching, until Ctrl+C or a change.
    void holdAfterRun(vpc::Machine&) override { player_->idleUntilInterrupted(); }
    // In its status line; written to the terminal as well, it would land in the picture.
    void showProblem(const std::string& text) override { player_->showStatus(text); }
    bool problemOnStderr() const override { return !::isatty(2); }
    bool idleUntilInterrupted() override { return player_->idleUntilInterrupted(); }

  private:
    std::unique_ptr<TerminalPlayer> player_;
};

RenderSettings renderSettingsFor(const FrontEndRequest& r) {
    RenderSettings settings;
    settings.path = r.renderFile;
    settings.encoder.width = r.width;
    settings.encoder.height = r.height;
    settings.encoder.fps = r.fps;
    settings.encoder.verbose = r.verbose;
    settings.startAt = r.startAt;
    return settings;
}

class Render final : public FrontEnd {
  public:
    explicit Render(const FrontEndRequest& r) : sink_(renderSettingsFor(r)), hold_(r.hold) {}

    void attach(RunOptions& options, FrameTee& frames, AudioTee& sound) override {
        frames.add(&sink_);
        sound.add(&sink_);
        options.holdStarts = [this](vpc::Machine&, vpc::Time from, vpc::Time until) {
            sink_.fadeOut(from, until);
        };
        options.hold = hold_;
    }
    void finish(const ShowRunResult& run) override {
        // A clip cut by its time limit ends just before it: --time-limit 6 gives 6 s of video.
        const bool cut = run.result.end == vpc::RunResult::End::timeLimit;
        sink_.finish(cut ? run.endTime - 1 : run.shownUntil);
    }
    bool writesFile() const override { return true; }

  private:
    RenderSink sink_;
    vpc::Time hold_;
};

const FrontEndRegistration kWindow{
    {"window", "a display (DISPLAY or WAYLAND_DISPLAY)",
     [] { return LiveWindow::displayAvailable(); },
     [](const FrontEndRequest& r) { return std::make_unique<Window>(r); }}};
const FrontEndRegistration kTerminal{
    {"terminal", "standard output on a terminal", [] { return ::isatty(1) != 0; },
     [](const FrontEndRequest& r) { return std::make_unique<Terminal>(r); }}};
const FrontEndRegistration kRender{
    {"render", "a file to write (--render)", [] { return false; },
     [](const FrontEndRequest& r) { return std::make_unique<Render>(r); }}};

}  // namespace
}  // namespace frontends
