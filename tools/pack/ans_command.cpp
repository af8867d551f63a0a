/*
 * Registers the "ans" subcommand and carries it out. addAns ties the options to a shared
 * AnsCommandLine and returns a callback that hands it to commandAns, which loads the pack, builds
 * the whole file in memory, writes it and logs a summary.
 */
#include "ans_command.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>

#include "frontends/door/ans_show.h"
#include "import_error.h"
#include "output/output_file.h"
#include "pack_commands.h"

namespace packtool {
namespace {

// The SAUCE date: today, or SOURCE_DATE_EPOCH for a build that must come out the same.
std::time_t sauceDate() {
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        char* end = nullptr;
        const long long value = std::strtoll(epoch, &end, 10);
        // Text after the number, as in "12x", or a negative value makes the variable count for
        // nothing, and the current time is used.
        if (end && *end == '\0' && value >= 0) return std::time_t(value);
    }
    return std::time(nullptr);
}

}  // namespace

Command addAns(CLI::App& app) {
    // The options keep references to these fields and fill them during parsing, after this
    // function has returned; the callback's copy of the pointer keeps them alive until then.
    auto line = std::make_shared<AnsCommandLine>();
    auto* ans = app.add_subcommand(
        "ans",
        "write the whole show as one ANSI file (CP437, 80x25, SAUCE) for a board to display");
    ans->add_option("PACK", line->pack, "the pack file")->required();
    ans->add_option("OUT", line->out, "the .ans file to write")->required();
    ans->add_option("--baud", line->baud,
                    "the speed, in bits a second, at which a viewer showing the file keeps the "
                    "show's time (default 115200); written into the SAUCE comments")
        ->option_text("N")
        ->check(CLI::Range(300L, 10'000'000L));
    return {ans, [line] { return commandAns(*line, std::cout, std::cerr); }};
}

int commandAns(const AnsCommandLine& line, std::ostream& log, std::ostream& err) {
    return guarded(err, [&] {
        const pack::ShowPack pack = loadPackFile(line.pack);
        // Checked before the conversion, so that an unusable target fails before that work is
        // done.
        if (auto problem = output::checkTarget(line.out)) throw output::OutputError(*problem);
        frontends::door::AnsFileSettings settings;
        settings.baud = line.baud;
        settings.date = sauceDate();
        frontends::door::AnsFile file;
        std::string problem;
        if (!frontends::door::writeAnsShow(pack, settings, file, problem)) {
            throw ImportError(line.pack, problem);
        }
        // Reached only with a finished show: a failed conversion has thrown above, so no partial
        // result is written.
        writeFileAtomically(line.out, file.bytes);
        // Formatted apart from the stream, so the log's own precision settings stay as they are.
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", file.seconds);
        log << "wrote " << line.out << ": " << file.bytes.size() << " bytes, " << seconds
            << " s of show at " << line.baud << " bps (" << file.skipped << " of " << file.pictures
            << " pictures not shown whole)\n";
        return 0;
    });
}

}  // namespace packtool
