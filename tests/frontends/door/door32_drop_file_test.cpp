// DOOR32.SYS as a board writes it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "frontends/door/door32_drop_file.h"

namespace {

using frontends::door::Door32Drop;
using frontends::door::readDoor32;

// The process id keeps test processes running at once apart, but each call in one process reuses
// the same path and overwrites it, so finish with one file before writing the next. Binary mode
// keeps the line endings exactly as given.
std::filesystem::path write(const std::string& text) {
    const auto p = std::filesystem::temp_directory_path() /
                   ("dialtone-door32-" + std::to_string(::getpid()) + ".sys");
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

TEST(Door32DropFile, ReadsTheLinesTheDoorUses) {
    const auto p = write(
        "2\r\n7\r\n38400\r\nNight Owl 1.0\r\n12\r\nAda Lovelace\r\nada\r\n50\r\n"
        "42\r\n1\r\n3\r\n");
    std::string problem;
    const auto drop = readDoor32(p, problem);
    ASSERT_TRUE(drop) << problem;
    EXPECT_EQ(drop->comm, Door32Drop::Comm::telnet);
    EXPECT_EQ(drop->handle, 7);
    EXPECT_EQ(drop->speed, 38400);
    EXPECT_EQ(drop->userName, "Ada Lovelace");
    EXPECT_EQ(drop->minutesLeft, 42);
    EXPECT_EQ(drop->emulation, 1);
    EXPECT_EQ(drop->node, 3);
    std::filesystem::remove(p);
}

TEST(Door32DropFile, RefusesWhatIsNotOneNamingTheLine) {
    struct Case {
        std::string text;
        const char* says;
    } const cases[] = {
        {"", "line 1"},
        {"telnet\n5\n0\n", "line 1"},
        {"3\n5\n0\nx\n1\nA\nB\n1\n10\n1\n1\n", "comm type 3"},
        {"2\n-1\n0\nx\n1\nA\nB\n1\n10\n1\n1\n", "line 2"},
        {"2\n5\n0\nx\n1\nA\nB\n1\n", "line 9"},
        {"2\n5\nfast\nx\n1\nA\nB\n1\n10\n", "line 3"},
        {std::string(70000, '2'), "64 KiB"},
    };
    for (const Case& c : cases) {
        const auto p = write(c.text);
        std::string problem;
        EXPECT_FALSE(readDoor32(p, problem)) << c.says;
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        EXPECT_NE(problem.find(p.string()), std::string::npos) << problem;
        std::filesystem::remove(p);
    }
    std::string problem;
    EXPECT_FALSE(readDoor32("/nonexistent/DOOR32.SYS", problem));
}

}  // namespace
