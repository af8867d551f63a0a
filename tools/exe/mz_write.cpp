// dialtone-mz: writes the DOS executable of a real-mode program that carries no pack (the build's
// test programs), from the near group and the description its build made.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <iterator>

#include "exe_image.h"

namespace {

std::vector<uint8_t> readAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw dosexe::ExeError(file + ": cannot be read");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"dialtone-mz: the DOS executable of a real-mode program without a pack"};
    std::string bin, info, out;
    unsigned extra = 0;
    app.add_option("BIN", bin, "the program's near group (objcopy -O binary)")->required();
    app.add_option("INFO", info, "the program's description (its .exeinfo section)")->required();
    app.add_option("OUT", out, "the executable to write")->required();
    app.add_option("--extra", extra, "paragraphs the program needs beyond its image")
        ->check(CLI::Range(0u, 0xFFFFu));
    CLI11_PARSE(app, argc, argv);
    try {
        const auto program = dosexe::readRealModeProgram(readAll(bin), readAll(info));
        const auto exe = dosexe::writeExe(program, uint16_t(extra));
        const std::string temporary = out + ".tmp";
        {
            std::ofstream o(temporary, std::ios::binary | std::ios::trunc);
            o.write(reinterpret_cast<const char*>(exe.data()), std::streamsize(exe.size()));
            if (!o) throw dosexe::ExeError(temporary + ": cannot be written");
        }
        std::filesystem::rename(temporary, out);
    } catch (const std::exception& e) {
        std::cerr << "dialtone-mz: " << e.what() << "\n";
        return 2;
    }
    return 0;
}
