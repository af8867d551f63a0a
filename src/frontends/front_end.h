// The front ends as a table: each one by its name, what it needs, and how to make it. The player
// looks up the one its command line asks for; a front end it does not hold is in the other
// program (dialtone hands such a run to dialtone-media, see app/media_binary.h).
//
// "headless" is always in the table (front_end_table.cpp). The media library's front ends
// ("window", "terminal", "render") are registered by media_front_ends.cpp, linked into the
// media program as an object library so that its registrations are never dropped. A new front
// end registers itself the same way, with a FrontEndRegistration in a file of its own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "frontends/show_run.h"
#include "frontends/sink_tee.h"
#include "frontends/viewer.h"

namespace frontends {

// What a front end is given from the command line.
struct FrontEndRequest {
    std::string title;  // the show's, for a window's title bar
    bool mute = false;
    bool fullscreen = false;
    int scale = 0;
    vpc::Time startAt = 0;
    std::string renderFile;  // --render
    int width = 1280, height = 960, fps = 60;
    bool verbose = false;
    vpc::Time hold = 0;  // --hold
    // The door: the board's drop file (--door32; empty: the caller on standard input and
    // output) and the link's speed (--baud; 0: the drop file's, else a fast telnet link).
    std::string door32File;
    long baud = 0;
};

// One run's front end, made once every option has been checked and before any file is opened.
class FrontEnd {
  public:
    virtual ~FrontEnd() = default;
    // Adds its sinks to the run, and what it does at the run's end.
    virtual void attach(RunOptions& options, FrameTee& frames, AudioTee& sound) = 0;
    // After the run (or a failed one), before the exit screen or a message is printed: gives
    // the terminal back.
    virtual void close() {}
    // After close and the other files: the run as it ended (a render finishes its file).
    virtual void finish(const ShowRunResult&) {}
    // Whether it writes a file, which a stopped run then holds up to the stop.
    virtual bool writesFile() const { return false; }
    // Whether the exit screen is already where its person sees it (the door's caller), so that
    // it is not printed on standard output as well.
    virtual bool showsExitScreen() const { return false; }
    // Where a person watches (--watch plays there); nothing for a file or a headless run.
    virtual Viewer* viewer() { return nullptr; }
};

struct FrontEndKind {
    std::string name;   // "headless", "door", "window", "terminal", "render"
    std::string needs;  // what it needs of the computer, in a few words
    // Whether it can be had here without being asked for by name (a display, a terminal).
    std::function<bool()> available;
    // Throws std::exception with the one line that says why it cannot be had.
    std::function<std::unique_ptr<FrontEnd>(const FrontEndRequest&)> make;
};

void registerFrontEnd(FrontEndKind kind);
// Nothing when this program does not hold it.
const FrontEndKind* findFrontEnd(std::string_view name);

// A front end's entry in the table, made before main runs: a static object of its file.
struct FrontEndRegistration {
    explicit FrontEndRegistration(FrontEndKind kind) { registerFrontEnd(std::move(kind)); }
};

}  // namespace frontends
