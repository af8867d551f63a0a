// The line a user gets about a standard.bnk that was not used.
#include "frontends/bank_notice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "formats/bank_layout.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(BankNotice, SaysWhyABankFileWasIgnoredAndNothingOtherwise) {
    const fixtures::TempDir temp("dialtone-banknotice");
    const fs::path& dir = temp.path();
    const fs::path bank = dir / "Standard.Bnk";
    auto contains = [](const std::optional<std::string>& notice, const char* words) {
        return notice && notice->find(words) != std::string::npos;
    };

    EXPECT_EQ(frontends::bankFileNotice(dir, 0), std::nullopt);  // no file at all

    std::ofstream(bank) << "bank";
    EXPECT_EQ(frontends::bankFileNotice(dir, 0), std::nullopt);  // opened and used
    using formats::BankFault;
    EXPECT_TRUE(contains(frontends::bankFileNotice(dir, int(BankFault::tooLong)), "longer than"));
    EXPECT_TRUE(contains(frontends::bankFileNotice(dir, int(BankFault::recordsMissing)),
                         "it ends before the last of its instrument records"));
    EXPECT_TRUE(
        contains(frontends::bankFileNotice(dir, int(BankFault::listEndsEarly)), "low byte of 0"));

    fs::permissions(bank, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_TRUE(contains(frontends::bankFileNotice(dir, 0), "read-only"));
    fs::remove(bank);

    fs::create_directory(bank);
    EXPECT_TRUE(contains(frontends::bankFileNotice(dir, 0), "not a regular file"));
    fs::remove(bank);

    std::ofstream(dir / "elsewhere.bnk") << "bank";
    fs::create_symlink(dir / "elsewhere.bnk", bank);
    EXPECT_TRUE(contains(frontends::bankFileNotice(dir, 0), "symbolic link"));
}

}  // namespace
