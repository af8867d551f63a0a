// The folder `dialtone-pack web` writes: made whole beside the target and swapped in at once, so
// that a crash leaves the old site or the new one, never a mix, and the folder the sysop uploads
// never holds a temporary file. The sysop's own files in it are carried into the new folder
// (hard links: nothing copied, nothing lost); of the files the tool writes, one that stands there
// is replaced only when the tool wrote it and it is as written (a list of the folder's files with
// their sizes and checksums, kept in the folder, tells), or when `force` says so: the replaced
// ones are named. Two runs into one folder take turns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace packtool {

struct SiteFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The name of the list of the tool's own files in the folder.
extern const char* const kSiteListName;

// The 64-bit FNV-1a checksum of `bytes`, as 16 hexadecimal digits.
std::string checksum(const uint8_t* bytes, size_t size);

// Writes `files` (and the list) into the folder `out`, created if missing. Throws ImportError
// naming the file and the problem, having changed nothing. Logs each file written, and each
// file it replaced that it had not written.
void writeSiteFolder(const std::filesystem::path& out, const std::vector<SiteFile>& files,
                     bool force, std::ostream& log);

}  // namespace packtool
