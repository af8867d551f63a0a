#include "frontends/pack_file_load.h"

#include <vector>

#include "output/input_file.h"
#include "pack/pack_check.h"
#include "pack/pack_file.h"

namespace frontends {
namespace {

const char* kTooLarge = "is not a show pack (far too large)";

}  // namespace

std::optional<std::string> loadPackFile(const std::string& path, pack::ShowPack& out,
                                        std::vector<std::string>* warnings) {
    std::vector<uint8_t> bytes;
    if (auto problem = output::readInputFile(path, kMaxPackFileBytes, "a show pack", bytes)) {
        return *problem;
    }
    return loadPackBytes(path, bytes, out, warnings);
}

std::optional<std::string> loadPackBytes(const std::string& name, std::span<const uint8_t> bytes,
                                         pack::ShowPack& out, std::vector<std::string>* warnings) {
    if (bytes.size() > kMaxPackFileBytes) return name + ": " + kTooLarge;
    auto problem = pack::readPack(bytes, out);
    std::vector<pack::PackProblem> found;
    if (!problem) problem = pack::checkPack(out, &found);
    if (problem) return name + ": " + problem->message();
    if (warnings) {
        for (const pack::PackProblem& w : found) warnings->push_back(name + ": " + w.message());
    }
    return std::nullopt;
}

}  // namespace frontends
