// `dialtone-pack web`: a show pack as a web page a sysop uploads as it is. The page's files (the
// WebAssembly machine, the page's scripts and styles, as the web build makes them in
// build-web/page) are copied with the pack as show.pack, a preview picture for link cards and
// the page's icon; or, with --single-file, everything goes into one HTML file that also opens
// from the disk.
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

// The page's icon: the talking head's first picture, 32 x 32.
RgbImage faviconPicture(const pack::ShowPack& pack);

// What the page's index.html says of the show.
struct PageFacts {
    std::string title;
    std::string previewUrl;  // the link card's picture, its address ("" for none)
    std::string picture;     // the picture of the fallbacks, its address ("" for none)
    std::string iconUrl;     // the icon's address ("" for none)
    std::string pageUrl;     // the page's own address, absolute ("" when not known)
    std::vector<std::string> packOrigins;  // the sites ?pack= may name besides the page's own
};

// The page's index.html with the show's name as its title, in the link-card tags and in the
// fallbacks shown before (or without) its script; empty when the template is not the web
// build's.
std::string pageHtml(const std::string& templateHtml, const PageFacts& facts);

struct WebOptions {
    std::filesystem::path pageDir;  // the web build's page folder; empty: the one this copy has
    bool singleFile = false;
    bool force = false;  // replace files the tool did not write (and say which)
    std::string url;     // where the folder will be on the web, for absolute link cards
    std::vector<std::string> packOrigins;  // --allow-pack-from
};

// Writes the folder `out` (see site_folder.h), or with `singleFile` the HTML file `out`. The
// pack is checked as the player checks it first: a pack that fails writes nothing. Returns the
// exit status (0, or 2 after printing the file and the problem to `err`).
int commandWeb(const std::filesystem::path& pack, const std::filesystem::path& out,
               const WebOptions& options, std::ostream& log, std::ostream& err);

}  // namespace packtool
