// dialtone-pack: builds a show pack from a folder, checks one, unpacks one into a folder that
// rebuilds it, and draws every picture of a pack on one contact sheet.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "command_table.h"
#include "import_error.h"
#include "install/version_text.h"
#include "output/standard_output.h"
#include "output/stop_signals.h"
#include "output/terminal_text.h"

namespace {

int runCommand(int argc, char** argv) {
    CLI::App app{"dialtone-pack: build, check and unpack dialtone show packs"};
    app.footer(
        "Examples:\n"
        "  dialtone-pack build my-show -o my-show.pack      build from my-show/manifest.toml\n"
        "  dialtone-pack check my-show.pack                  check a pack as the player does\n"
        "  dialtone-pack unpack my-show.pack my-show-src     pictures, clips, song, bank, screen\n"
        "                                                    and a manifest that rebuilds it\n"
        "  dialtone-pack contact-sheet my-show.pack sheet.png  every picture on one sheet\n"
        "  dialtone-pack exe my-show.pack MYSHOW.EXE         the show for DOS or DOSBox\n"
        "  dialtone-pack web my-show.pack site               a folder to upload: the show in a\n"
        "                                                    web page\n"
        "  dialtone-pack web --single-file my-show.pack show.html   all of it in one file\n"
        "  dialtone-pack ans my-show.pack MYSHOW.ANS         the show as one ANSI file for a\n"
        "                                                    board's file display\n"
        "\n"
        "Errors name the file and the problem; the exit status is then 2.");
    app.set_version_flag(
        "--version", [] { return install::versionText("dialtone-pack"); },
        "print the version and which parts this copy has");
    app.require_subcommand(1);
    const std::vector<packtool::Command> commands = packtool::addCommands(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help prints and ends well; a wrong command line is an error like any other.
        if (e.get_exit_code() == 0) return app.exit(e);
        // The message names what was given, escaped as every line printed.
        std::cerr << output::printableMessage(e.what())
                  << "\nRun with --help for more information.\n";
        return 2;
    }
    // Ctrl+C, SIGTERM or SIGHUP: the file being made is dropped, the status says so.
    output::installStopSignals();
    try {
        for (const auto& [command, run] : commands) {
            if (*command) return run();
        }
    } catch (const output::Stopped& stop) {
        std::cerr << "dialtone-pack: stopped by a signal; nothing was written\n";
        return output::exitStatusFor(stop.signal);
    } catch (const packtool::ImportError& e) {
        std::cerr << "dialtone-pack: " << output::printableMessage(e.what()) << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "dialtone-pack: " << output::printableMessage(e.what()) << "\n";
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // What a command prints (a check's verdict) is its result: lost on its way, it failed.
    return output::finishStandardOutput("dialtone-pack", runCommand(argc, argv));
}
