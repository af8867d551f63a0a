// A real terminal emulator as the judge of what the door sends: the default show's bytes, with
// the native frames of a few moments, handed to pyte_judge.py (python3-pyte), which samples the
// caller's screen back to 320 x 200 against each frame and checks the exit screen cell for cell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "assets/default_pack.h"
#include "door_test_rig.h"
#include "frontends/display_image.h"
#include "frontends/door/door_player.h"
#include "frontends/show_run.h"
#include "support/command_output.h"
#include "vpc/machine.h"

namespace {

namespace fs = std::filesystem;
using namespace frontends::door;

// Passes every frame to the door; at each moment asked for, the first frame from then on that
// the door has sent whole is kept with the number of bytes sent by then.
class MomentTaker final : public vpc::FrameSink {
  public:
    MomentTaker(DoorPlayer& door, const door_test::RecordingLink& link, fs::path folder)
        : door_(door), link_(link), folder_(std::move(folder)) {}

    void present(vpc::Machine& m, uint64_t frame, vpc::Time t, bool changed) override {
        door_.present(m, frame, t, changed);
        if (next_ >= std::size(kMoments_s) || vpc::toSeconds(t) < kMoments_s[next_]) return;
        if (m.vga().mode() != 0x13) return;
        CellScreen cells;
        DoorPlayer::displayCells(m, cells);
        if (door_.writer().differingCells(cells) != 0) return;
        frontends::RgbImage image;
        frontends::renderDisplay(m, frame, image);
        const fs::path ppm = folder_ / ("moment" + std::to_string(next_) + ".ppm");
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n320 200\n255\n";
        out.write(reinterpret_cast<const char*>(image.rgb.data()),
                  std::streamsize(image.rgb.size()));
        moments_ << link_.bytes.size() << ' ' << vpc::toSeconds(t) << ' ' << ppm.string() << '\n';
        ++next_;
    }

    std::string moments() const { return moments_.str(); }
    size_t taken() const { return next_; }

  private:
    // The talking head, the walker across it, the full-screen animation, the closing strip.
    static constexpr double kMoments_s[] = {3.0, 5.0, 7.5, 10.5, 12.5};
    DoorPlayer& door_;
    const door_test::RecordingLink& link_;
    fs::path folder_;
    size_t next_ = 0;
    std::ostringstream moments_;
};

TEST(DoorJudge, PyteSeesTheFramesAsNearAsTheCellsAllowAndTheExitScreenExactly) {
    if (!fs::exists("/usr/bin/python3") ||
        testing_support::commandStatus("/usr/bin/python3 -c 'import pyte, numpy'") != 0) {
        GTEST_SKIP() << "python3-pyte or python3-numpy is not installed (scripts/install-deps.sh)";
    }
    const fs::path folder =
        fs::temp_directory_path() / ("dialtone-door-judge-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    door_test::RecordingLink link;
    door_test::FollowingClock clock;
    DoorPlayer door(link, DoorSettings{}, clock);
    MomentTaker taker(door, link, folder);
    frontends::RunOptions options;
    options.frameSink = &taker;
    options.timeLimit = vpc::fromSeconds(120);
    const auto run = frontends::runShowOnce(assets::defaultPack(), options);
    ASSERT_EQ(run.result.end, vpc::RunResult::End::exited);
    door.finish(run.textScreen, run.cursorRow, run.cursorColumn, 1);
    EXPECT_EQ(taker.taken(), 5u);
    std::ofstream(folder / "door.bin", std::ios::binary) << link.bytes;
    std::ofstream(folder / "moments.txt") << taker.moments();
    std::ofstream(folder / "exit.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(run.textScreen.data()), 4000);
    const auto judged = testing_support::runCommand(
        "/usr/bin/python3 " +
        (fs::path(DIALTONE_SOURCE_DIR) / "tests/frontends/door/pyte_judge.py").string() +
        " --bytes " + (folder / "door.bin").string() + " --moments " +
        (folder / "moments.txt").string() + " --exit-screen " + (folder / "exit.bin").string() +
        " --cursor-row " + std::to_string(run.cursorRow) + " 2>&1");
    std::cout << judged.output;
    EXPECT_EQ(judged.status, 0) << judged.output;
    fs::remove_all(folder);
}

}  // namespace
