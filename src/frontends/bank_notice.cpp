#include "frontends/bank_notice.h"

#include <strings.h>
#include <sys/stat.h>

#include "formats/bank_layout.h"
#include "vpc/dos/dos_files.h"

namespace frontends {
namespace {

// The directory entry DOS would take for STANDARD.BNK, compared without regard to case.
std::optional<std::filesystem::path> bankEntry(const std::filesystem::path& dir) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        if (::strcasecmp(e.path().filename().c_str(), "standard.bnk") == 0) return e.path();
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> bankFileNotice(const std::filesystem::path& dosDirectory,
                                          int bankRefusal) {
    const auto entry = bankEntry(dosDirectory);
    if (!entry) return std::nullopt;
    const std::string where = "dialtone: " + entry->string() + " was ignored: ";
    const std::string kept = "; the show's own instruments played";
    if (bankRefusal) {
        return where + "it " +
               formats::bankFaultText(static_cast<formats::BankFault>(bankRefusal)) + kept;
    }
    vpc::DosFiles dos(dosDirectory);
    const int handle = dos.open("STANDARD.BNK", 2);
    if (handle >= 0) return std::nullopt;  // it was read and used
    struct stat st {};
    if (::lstat(entry->c_str(), &st) != 0) return where + "it cannot be read" + kept;
    if (S_ISLNK(st.st_mode)) return where + "it is a symbolic link" + kept;
    if (!S_ISREG(st.st_mode)) return where + "it is not a regular file" + kept;
    return where + "it is read-only, and the show opens its bank file for reading and writing" +
           kept;
}

}  // namespace frontends
