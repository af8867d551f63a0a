// DOS file services: plain 8.3 names in one directory, never written, nothing but regular files.
#include "vpc/dos/dos_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class DosFilesTest : public testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("dialtone-dos-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "dir");
        write(root_ / "dir" / "STANDARD.BNK", "bank bytes");
        write(root_ / "outside.bnk", "secret");
    }
    void TearDown() override {
        fs::permissions(root_ / "dir", fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root_);
    }
    static void write(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    fs::path root_;
};

TEST_F(DosFilesTest, OnlyPlainNamesInTheDirectoryAreFound) {
    vpc::DosFiles dos(root_ / "dir");
    struct Case {
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {"STANDARD.BNK", true},
        {"standard.bnk", true},  // DOS names have no case
        {"Standard.Bnk", true},
        {"../outside.bnk", false},
        {"..", false},
        {"dir\\..\\x", false},
        {"/etc/passwd", false},
        {"C:STANDARD.BNK", false},
        {"C:\\STANDARD.BNK", false},
        {"", false},
        {"STANDARDX.BNK", false},  // more than eight characters
        {"STANDARD.BNKX", false},
        {"STANDARD.", false},
        {"MISSING.BNK", false},
    };
    for (const Case& c : cases) {
        const int h = dos.open(c.name, 0);
        EXPECT_EQ(h >= 0, c.found) << c.name;
        if (h >= 0) dos.close(h);
    }
}

TEST_F(DosFilesTest, ReadsSeeksAndNeverWrites) {
    const fs::path file = root_ / "dir" / "STANDARD.BNK";
    const auto before = fs::last_write_time(file);
    vpc::DosFiles dos(root_ / "dir");
    const int h = dos.open("standard.bnk", 2);
    ASSERT_GE(h, 0);
    uint8_t buf[64] = {};
    EXPECT_EQ(dos.read(h, buf, 4), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "bank");
    EXPECT_EQ(dos.seek(h, 2, 0), 10u);
    EXPECT_EQ(dos.read(h, buf, 64), 0u);
    EXPECT_EQ(dos.seek(h, 0, 5), 5u);
    EXPECT_EQ(dos.read(h, buf, 64), 5u);
    EXPECT_EQ(dos.seek(h, 1, -100), UINT32_MAX);
    dos.close(h);
    EXPECT_EQ(fs::last_write_time(file), before);
    EXPECT_EQ(fs::file_size(file), 10u);
}

TEST_F(DosFilesTest, AFileWithoutWritePermissionIsReadOnlyEvenForRoot) {
    const fs::path file = root_ / "dir" / "STANDARD.BNK";
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    vpc::DosFiles dos(root_ / "dir");
    EXPECT_LT(dos.open("STANDARD.BNK", 2), 0);
    EXPECT_LT(dos.open("STANDARD.BNK", 1), 0);
    const int h = dos.open("STANDARD.BNK", 0);
    EXPECT_GE(h, 0);
    dos.close(h);
}

TEST_F(DosFilesTest, LinksDirectoriesAndFifosAreNotFiles) {
    fs::remove(root_ / "dir" / "STANDARD.BNK");
    vpc::DosFiles dos(root_ / "dir");
    fs::create_symlink(root_ / "outside.bnk", root_ / "dir" / "STANDARD.BNK");
    EXPECT_LT(dos.open("STANDARD.BNK", 0), 0);
    fs::remove(root_ / "dir" / "STANDARD.BNK");
    fs::create_directory(root_ / "dir" / "STANDARD.BNK");
    EXPECT_LT(dos.open("STANDARD.BNK", 0), 0);
    fs::remove(root_ / "dir" / "STANDARD.BNK");
    ASSERT_EQ(::mkfifo((root_ / "dir" / "STANDARD.BNK").c_str(), 0644), 0);
    EXPECT_LT(dos.open("STANDARD.BNK", 0), 0);  // and does not block
}

}  // namespace
