#include "importers/read_bytes.h"

#include <string>

#include "import_error.h"
#include "output/input_file.h"

namespace packtool {

std::vector<uint8_t> readBytes(const std::filesystem::path& file, uint64_t maxBytes,
                               const char* kind) {
    std::vector<uint8_t> bytes;
    if (auto problem = output::readInputFile(file, maxBytes, kind, bytes)) {
        throw ImportError(file.string(), problem->substr(file.string().size() + 2));
    }
    return bytes;
}

}  // namespace packtool
