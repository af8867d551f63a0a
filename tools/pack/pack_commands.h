// The commands of dialtone-pack, callable in-process: each returns the exit status (0, or 2
// after printing the file and the problem to `err`).
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "import_error.h"
#include "output/input_registry.h"
#include "output/output_file.h"
#include "output/terminal_text.h"
#include "pack_builder.h"

namespace packtool {

// Builds DIR/manifest.toml (or the manifest file given) into `out`, written to a temporary file
// in the same folder and renamed at the end, so that no partial pack is ever left behind.
int commandBuild(const std::filesystem::path& dir, const std::filesystem::path& out,
                 std::ostream& log, std::ostream& err,
                 const Importers& importers = Importers::standard());
int commandCheck(const std::filesystem::path& pack, std::ostream& log, std::ostream& err);
int commandUnpack(const std::filesystem::path& pack, const std::filesystem::path& dir,
                  std::ostream& log, std::ostream& err,
                  const Importers& importers = Importers::standard());
// Writes the show as a DOS executable for a real PC or DOSBox: the pack, checked as the player
// checks it, laid into the real-mode program's load image.
int commandExe(const std::filesystem::path& pack, const std::filesystem::path& out,
               std::ostream& log, std::ostream& err);
int commandContactSheet(const std::filesystem::path& pack, const std::filesystem::path& out,
                        std::ostream& log, std::ostream& err);

// Runs a command's body: a problem with an input (ImportError) or an output
// (output::OutputError) becomes its one line on `err` and the status 2.
template <typename F>
int guarded(std::ostream& err, F&& body) {
    // No output of the command may replace one of the files it read.
    const output::InputsOfThisRun inputs;
    try {
        return body();
    } catch (const ImportError& e) {
        err << "dialtone-pack: " << output::printableMessage(e.what()) << "\n";
    } catch (const output::OutputError& e) {
        err << "dialtone-pack: " << output::printableMessage(e.what()) << "\n";
    }
    return 2;
}

// Writes `bytes` to `file` through a temporary file in the same folder and a rename.
void writeFileAtomically(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);
// Reads and structure-checks a pack file, then checks its content; throws ImportError. The
// check's warnings, each naming the file, go to `warnings` when it is not null.
pack::ShowPack loadPackFile(const std::filesystem::path& file,
                            std::vector<std::string>* warnings = nullptr);

}  // namespace packtool
