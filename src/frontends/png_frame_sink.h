// Writes every presented frame whose picture changed as a numbered PNG (frame_000001.png, ...)
// at the display's own size, with frames.txt listing each file's display frame and virtual time.
// The folder is made whole beside its target and put in place by finish(): a new or empty
// folder, or one that holds only an earlier --frames output (which is replaced, never mixed
// with the new frames). A folder holding anything else is refused before the run.
#pragma once

#include <filesystem>
#include <optional>

#include "frontends/display_image.h"
#include "output/output_file.h"
#include "output/output_folder.h"
#include "vpc/sinks.h"

namespace frontends {

class PngFrameSink : public vpc::FrameSink {
  public:
    // What an earlier run of --frames leaves: frames.txt and frame_NNNNNN.png files only.
    static const output::FolderRule& folderRule();

    explicit PngFrameSink(std::filesystem::path directory);  // throws output::OutputError
    void present(vpc::Machine& machine, uint64_t frame, vpc::Time t, bool changed) override;
    void finish();  // frames.txt completed and the folder put in place; throws

  private:
    output::OutputFolder folder_;
    std::optional<output::OutputFile> list_;
    uint64_t written_ = 0;
    RgbImage image_;
};

}  // namespace frontends
