#include "frontends/png_frame_sink.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "frontends/png_write.h"
#include "frontends/text_blink.h"

namespace frontends {
namespace {

bool isFrameFile(const std::string& name) {
    if (name == "frames.txt") return true;
    if (name.size() != std::strlen("frame_000000.png") || name.rfind("frame_", 0) != 0) {
        return false;
    }
    for (size_t i = 6; i < 12; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
    }
    return name.compare(12, 4, ".png") == 0;
}

}  // namespace

const output::FolderRule& PngFrameSink::folderRule() {
    static const output::FolderRule rule{
        [](const std::filesystem::path& folder) {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
                if (!e.is_regular_file(ec) || !isFrameFile(e.path().filename().string())) {
                    return false;
                }
            }
            return !ec;
        },
        "holds files other than an earlier --frames output (frames.txt and frame_*.png); give "
        "a new or empty folder"};
    return rule;
}

PngFrameSink::PngFrameSink(std::filesystem::path directory)
    : folder_(std::move(directory), folderRule()) {
    list_.emplace(folder_.building() / "frames.txt");
    list_->write("# file display_frame t_us\n");
}

void PngFrameSink::present(vpc::Machine& machine, uint64_t frame, vpc::Time t, bool changed) {
    if (!changed && !displayBlinks(machine, frame) && written_ > 0) return;
    renderDisplay(machine, frame, image_);
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06" PRIu64 ".png", ++written_);
    const std::vector<uint8_t> png = encodePng(image_);
    folder_.writeFile(name, png.data(), png.size());
    char line[80];
    std::snprintf(line, sizeof line, "%s %" PRIu64 " %" PRIu64 "\n", name, frame,
                  vpc::toMicroseconds(t));
    list_->write(line);
}

void PngFrameSink::finish() {
    if (!list_) return;
    list_->commit();
    list_.reset();
    folder_.commit();
}

}  // namespace frontends
