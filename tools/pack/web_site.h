// `dialtone-pack web`: a show pack as a web page a sysop uploads as it is. The page's files (the
// WebAssembly machine and the page's scripts, as the web build makes them in build-web/page) are
// copied with the pack as show.pack and a preview picture for link cards; or, with
// --single-file, everything goes into one HTML file that also opens from the disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "contact_sheet.h"
#include "pack/show_pack.h"

namespace packtool {

// The page's files, in the order the folder lists them.
extern const std::vector<std::string> kWebPageFiles;

// The page this copy has (installed beside the programs, or the build's; see install/data_files.h).
// Throws ImportError naming every place looked in, and how to get a page, when there is none.
std::filesystem::path defaultWebPageDir();

// `text` safe inside HTML text and attribute values.
std::string htmlEscape(std::string_view text);
// RFC 4648 base64.
std::string base64(const std::vector<uint8_t>& bytes);

// The first picture of the show (the backdrop with the talking head's first frame), 4:3 at
// 640 x 480, each pixel the nearest of the 320 x 200 picture.
RgbImage previewPicture(const pack::ShowPack& pack);

// The page's index.html with the show's name as its title and in the link-card tags; the
// preview picture is named when there is one beside it.
std::string pageHtml(const std::string& templateHtml, const std::string& title, bool preview);

// Writes the folder `out` (created if missing; only the page's own files, the pack and the
// preview are written in it, each whole or not at all), or with `singleFile` the HTML file `out`.
// The pack is checked as the player checks it first: a pack that fails writes nothing. Returns
// the exit status (0, or 2 after printing the file and the problem to `err`). An empty `pageDir`
// is the page this copy has (defaultWebPageDir).
int commandWeb(const std::filesystem::path& pack, const std::filesystem::path& out,
               const std::filesystem::path& pageDir, bool singleFile, std::ostream& log,
               std::ostream& err);

}  // namespace packtool
