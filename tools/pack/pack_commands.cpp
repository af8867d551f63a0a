#include "pack_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "contact_sheet.h"
#include "embedded_show.h"
#include "folder_build.h"
#include "import_error.h"
#include "importers/read_bytes.h"
#include "input_limits.h"
#include "output/output_file.h"
#include "output/stop_signals.h"
#include "output/terminal_text.h"
#include "pack/pack_check.h"
#include "pack/pack_file.h"
#include "png_io.h"
#include "unpack.h"

namespace packtool {
namespace {

// Text from the pack as a quoted string, escaped as every text someone was sent is printed,
// with its quotes escaped too so that the string's end is plain to see.
std::string escapedText(const std::string& text) {
    std::string out = "\"";
    for (char c : output::printable(text)) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    output::throwIfStopped();
    output::writeWholeFile(file, bytes.data(), bytes.size());
}

// Refuses an output that cannot be written before the work that makes it.
void checkOutput(const std::filesystem::path& file) {
    if (auto problem = output::checkTarget(file)) throw output::OutputError(*problem);
}

pack::ShowPack loadPackFile(const std::filesystem::path& file, std::vector<std::string>* warnings) {
    const std::vector<uint8_t> bytes = readBytes(file, kMaxPackFileBytes, "a show pack");
    pack::ShowPack pack;
    if (auto p = pack::readPack(bytes, pack)) throw ImportError(file.string(), p->message());
    std::vector<pack::PackProblem> found;
    if (auto p = pack::checkPack(pack, &found)) throw ImportError(file.string(), p->message());
    if (warnings) {
        for (const pack::PackProblem& w : found)
            warnings->push_back(file.string() + ": " + w.message());
    }
    return pack;
}

int commandBuild(const std::filesystem::path& dir, const std::filesystem::path& out,
                 std::ostream& log, std::ostream& err, const Importers& importers) {
    return guarded(err, [&] {
        checkOutput(out);
        std::vector<std::string> warnings;
        const pack::ShowPack pack = buildFolder(dir, warnings, importers);
        printWarnings(warnings, err);
        writeFileAtomically(out, pack::writePack(pack));
        size_t largest = 0;
        for (int b = 0; b < assets::kBlockCount; ++b) {
            char line[80];
            std::snprintf(line, sizeof line, "  %-13s %6zu bytes\n", pack::blockName(b),
                          pack.blocks[b].size());
            log << line;
            if (pack.blocks[b].size() > pack.blocks[largest].size()) largest = b;
        }
        log << "largest block: " << pack::blockName(static_cast<int>(largest)) << ", "
            << assets::kMaxBlockBytes - pack.blocks[largest].size() << " bytes of headroom\nwrote "
            << output::printableMessage(out.string()) << "\n";
        return 0;
    });
}

int commandExe(const std::filesystem::path& file, const std::filesystem::path& out,
               std::ostream& log, std::ostream& err) {
    return guarded(err, [&] {
        const pack::ShowPack pack = loadPackFile(file);
        checkOutput(out);
        dosexe::ExeLayout layout;
        std::vector<uint8_t> exe;
        try {
            exe = dosexe::writeShowExe(dosexe::embeddedShowProgram(), pack, &layout);
        } catch (const dosexe::ExeError& e) {
            throw ImportError(file.string(), e.what());
        }
        writeFileAtomically(out, exe);
        log << "wrote " << output::printableMessage(out.string()) << ": " << exe.size()
            << " bytes; it needs " << (layout.memoryBytes + 1023) / 1024
            << " KiB of conventional memory and an 80386 or later\n";
        if (!layout.songTailCarried) {
            log << "note: the song fills its block, so the 611 unread bytes after its last "
                   "track are left out\n";
        }
        return 0;
    });
}

int commandCheck(const std::filesystem::path& file, std::ostream& log, std::ostream& err) {
    return guarded(err, [&] {
        std::vector<std::string> warnings;
        const pack::ShowPack pack = loadPackFile(file, &warnings);
        printWarnings(warnings, err);
        log << output::printableMessage(file.string()) << ": a good pack\n";
        // The pack's own text, escaped: a control character in it must not reach the terminal.
        log << "  title:  " << escapedText(pack.title) << "\n";
        log << "  author: " << escapedText(pack.author) << "\n";
        log << "  group:  " << escapedText(pack.group) << "\n";
        return 0;
    });
}

int commandUnpack(const std::filesystem::path& file, const std::filesystem::path& dir,
                  std::ostream& log, std::ostream& err, const Importers& importers) {
    return guarded(err, [&] {
        const pack::ShowPack pack = loadPackFile(file);
        std::vector<std::string> warnings;
        unpackPack(pack, dir, importers, warnings);
        printWarnings(warnings, err);
        log << "unpacked " << output::printableMessage(file.string()) << " into "
            << output::printableMessage(dir.string()) << "\n";
        return 0;
    });
}

int commandContactSheet(const std::filesystem::path& file, const std::filesystem::path& out,
                        std::ostream& log, std::ostream& err) {
    return guarded(err, [&] {
        const pack::ShowPack pack = loadPackFile(file);
        checkOutput(out);
        const RgbImage sheet = contactSheet(pack);
        writeRgbPng(out, sheet.width, sheet.height, sheet.rgb);
        log << "wrote " << output::printableMessage(out.string()) << " (" << sheet.width << " x "
            << sheet.height << ")\n";
        return 0;
    });
}

}  // namespace packtool
