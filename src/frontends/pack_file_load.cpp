#include "frontends/pack_file_load.h"

#include <vector>

#include "output/input_file.h"
#include "pack/pack_check.h"
#include "pack/pack_file.h"

namespace frontends {

std::optional<std::string> loadPackFile(const std::string& path, pack::ShowPack& out,
                                        std::vector<std::string>* warnings) {
    std::vector<uint8_t> bytes;
    if (auto problem = output::readInputFile(path, pack::kMaxPackFileBytes, "a show pack", bytes)) {
        return *problem;
    }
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
