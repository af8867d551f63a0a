#include "frontends/pack_file_load.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "pack/pack_check.h"
#include "pack/pack_file.h"

namespace frontends {

std::optional<std::string> loadPackFile(const std::string& path, pack::ShowPack& out,
                                        std::vector<std::string>* warnings) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return path + ": cannot read: " + std::strerror(errno);
    // A pack holds eleven blocks of at most 64 KiB and its tables: refuse anything far larger
    // before reading it whole.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size > 4 * 1024 * 1024) return path + ": is not a show pack (far too large)";
    in.seekg(0);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    auto problem = pack::readPack(bytes, out);
    std::vector<pack::PackProblem> found;
    if (!problem) problem = pack::checkPack(out, &found);
    if (problem) return path + ": " + problem->message();
    if (warnings) {
        for (const pack::PackProblem& w : found) warnings->push_back(path + ": " + w.message());
    }
    return std::nullopt;
}

}  // namespace frontends
