#include "frontends/door/ans_show.h"

#include <cstdio>

#include "frontends/door/ansi_screen_writer.h"
#include "frontends/door/door_player.h"
#include "frontends/show_run.h"
#include "vpc/machine.h"

namespace frontends::door {
namespace {

// A show that has not ended after this long never will.
constexpr double kLongestShow_s = 600;

// Writes each frame's changes within what the link has carried since the first frame; where the
// link would be idle, filler keeps the bytes on time.
class AnsSink final : public vpc::FrameSink {
  public:
    explicit AnsSink(long baud) : rate_(double(baud) / kBitsPerByte) {
        target_.fill(Cell{' ', 0x07});
    }

    void present(vpc::Machine& machine, uint64_t, vpc::Time t, bool changed) override {
        if (!started_) {
            started_ = true;
            start_ = t;
            writer_.start(out_);
        }
        if (changed || pictures == 0) {
            CellScreen cells;
            DoorPlayer::displayCells(machine, cells, &cache_);
            bool differs = false;
            for (size_t i = 0; i < cells.size() && !differs; ++i) {
                differs = visibleForm(cells[i]) != visibleForm(target_[i]);
            }
            target_ = cells;
            pictures += differs;
            newPicture_ = differs;
        }
        const double carried = vpc::toSeconds(t - start_) * rate_;
        const double allowance = carried - double(out_.size());
        bool whole = writer_.differingCells(target_) == 0;
        if (!whole && allowance >= 1) whole = writer_.update(target_, size_t(allowance), out_);
        const double left = carried - double(out_.size());
        if (whole && left >= 1) writer_.pad(size_t(left), out_);
        if (newPicture_ && !whole) ++skipped;
        newPicture_ = false;
        seconds = vpc::toSeconds(t - start_);
    }

    std::string out_;
    AnsiScreenWriter writer_;
    uint64_t pictures = 0, skipped = 0;
    double seconds = 0;

  private:
    double rate_;
    CellScreen target_{};
    PictureCellCache cache_;
    bool started_ = false, newPicture_ = false;
    vpc::Time start_ = 0;
};

void putText(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        out[at + i] = uint8_t(c >= 0x20 && c < 0x7F ? c : '?');
    }
}

void putLittle(std::vector<uint8_t>& out, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

}  // namespace

std::vector<uint8_t> sauceRecord(const pack::ShowPack& pack,
                                 const std::vector<std::string>& comments, uint32_t dataBytes,
                                 std::time_t date) {
    std::vector<uint8_t> out;
    out.push_back(0x1A);  // the end of the data for every viewer
    if (!comments.empty()) {
        std::vector<uint8_t> block(5 + 64 * comments.size());
        putText(block, 0, "COMNT", 5);
        for (size_t i = 0; i < comments.size(); ++i) putText(block, 5 + 64 * i, comments[i], 64);
        out.insert(out.end(), block.begin(), block.end());
    }
    std::vector<uint8_t> sauce(128, 0);
    putText(sauce, 0, "SAUCE00", 7);
    putText(sauce, 7, pack.title, 35);
    putText(sauce, 42, pack.author, 20);
    putText(sauce, 62, pack.group, 20);
    std::tm day{};
    gmtime_r(&date, &day);
    char ymd[40];
    std::snprintf(ymd, sizeof ymd, "%04d%02d%02d", (day.tm_year + 1900) % 10000, day.tm_mon + 1,
                  day.tm_mday);
    putText(sauce, 82, ymd, 8);
    putLittle(sauce, 90, dataBytes, 4);
    sauce[94] = 1;  // character data
    sauce[95] = 1;  // ANSi
    putLittle(sauce, 96, kColumns, 2);
    putLittle(sauce, 98, kRows, 2);
    sauce[104] = uint8_t(comments.size());
    sauce[105] = 0x04 | 0x08;           // blink as blink, 9-pixel letters, the VGA's tall pixels
    putText(sauce, 106, "IBM VGA", 7);  // the rest of the font name stays zero
    out.insert(out.end(), sauce.begin(), sauce.end());
    return out;
}

bool writeAnsShow(const pack::ShowPack& pack, const AnsFileSettings& settings, AnsFile& out,
                  std::string& problem) {
    AnsSink sink(settings.baud);
    RunOptions options;
    options.frameSink = &sink;
    options.timeLimit = vpc::fromSeconds(kLongestShow_s);
    options.startTicks = 0;
    const ShowRunResult run = runShowOnce(pack, options);
    if (run.result.end != vpc::RunResult::End::exited) {
        problem = run.result.end == vpc::RunResult::End::loadRefused
                      ? "the show cannot be loaded: " + run.result.message
                      : "the show had not ended after " + std::to_string(int(kLongestShow_s)) +
                            " virtual seconds";
        return false;
    }
    CellScreen exit;
    for (size_t i = 0; i < exit.size(); ++i)
        exit[i] = {run.textScreen[i * 2], run.textScreen[i * 2 + 1]};
    sink.writer_.update(exit, SIZE_MAX, sink.out_);
    sink.writer_.finish(std::min<int>(run.cursorRow, kRows - 1), 0, sink.out_);
    char speed[80];
    std::snprintf(speed, sizeof speed, "Paced for %ld bps: at that speed each picture comes at",
                  settings.baud);
    char length[80];
    std::snprintf(length, sizeof length, "its moment, %.1f seconds in all, ending on the closing",
                  sink.seconds);
    const std::vector<std::string> comments = {
        "The advert \"" + pack.title.substr(0, 40) + "\" as one ANSI file.", speed, length,
        "screen."};
    out.bytes.assign(sink.out_.begin(), sink.out_.end());
    const auto sauce = sauceRecord(pack, comments, uint32_t(out.bytes.size()), settings.date);
    out.bytes.insert(out.bytes.end(), sauce.begin(), sauce.end());
    out.seconds = sink.seconds;
    out.pictures = sink.pictures;
    out.skipped = sink.skipped;
    return true;
}

}  // namespace frontends::door
