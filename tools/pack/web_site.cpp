#include "web_site.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "import_error.h"
#include "importers/read_bytes.h"
#include "input_limits.h"
#include "install/data_files.h"
#include "output/output_file.h"
#include "output/stop_signals.h"
#include "output/terminal_text.h"
#include "pack/pack_check.h"
#include "pack/pack_file.h"
#include "pack/picture_slots.h"
#include "pack/rle_image.h"
#include "pack_commands.h"
#include "palette.h"
#include "png_io.h"
#include "site_folder.h"

namespace packtool {
namespace {

namespace fs = std::filesystem;

// What the web build's index.html holds where the show's facts and the scripts go.
constexpr std::string_view kTitleTag = "<title>dialtone</title>";
constexpr std::string_view kPageScript = "<script src=\"dialtone-page.js\"></script>";
constexpr std::string_view kStyleLink = "<link rel=\"stylesheet\" href=\"dialtone-page.css\">";
constexpr std::string_view kGenerator = "<meta name=\"generator\" content=\"dialtone\">";
constexpr std::string_view kShowName = "<h1 class=\"show-name\">dialtone</h1>";
constexpr std::string_view kPreviewSpot = "<!--preview-->";
constexpr std::string_view kCanvasLabel = "aria-label=\"dialtone\"";
// What a page the tool wrote says of itself; a single file carries its own checksum beside.
constexpr std::string_view kWrittenBy = "<meta name=\"generator\" content=\"dialtone-pack web\">";
constexpr std::string_view kChecksumTag = "<meta name=\"dialtone-checksum\" content=\"";
constexpr const char* kPackName = "show.pack";
constexpr const char* kPreviewName = "preview.png";
constexpr const char* kIconName = "favicon.png";
constexpr int kPreviewWidth = 640;
constexpr int kPreviewHeight = 480;
constexpr int kIconSize = 32;
constexpr uint64_t kMaxSingleFileBytes = 64u << 20;

std::string textOf(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}
std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Draws the picture `name` of the pack's tables at (x, y) on the 320 x 200 `screen`; transparent
// pixels and pixels off the screen are left as they are.
void drawSlot(const pack::ShowPack& pack, const std::string& name, int x, int y,
              std::vector<uint8_t>& screen) {
    for (const pack::PictureSlot& slot : pack::pictureSlots(pack.stored.layout)) {
        if (slot.name != name) continue;
        pack::Bitmap b;
        if (pack::decodeRleImage(pack.blocks[slot.block], slot.offset, slot.name, b)) return;
        for (int row = 0; row < b.height; ++row) {
            for (int col = 0; col < b.width; ++col) {
                const int sx = x + col, sy = y + row;
                if (sx < 0 || sx >= 320 || sy < 0 || sy >= 200 || !b.opaque[b.at(col, row)]) {
                    continue;
                }
                screen[size_t(sy) * 320 + sx] = b.index[b.at(col, row)];
            }
        }
        return;
    }
}

// Every `from` in `text` replaced by `to`.
void replaceAll(std::string& text, std::string_view from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// A site's address (http or https), ending in "/"; empty for none.
std::string siteUrl(const std::string& url) {
    if (url.empty()) return url;
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
        throw ImportError("--url", "\"" + url + "\" is not an http:// or https:// address");
    }
    for (char c : url) {
        if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '<' || c == '>') {
            throw ImportError("--url", "\"" + url + "\" holds a character an address cannot");
        }
    }
    return url.back() == '/' ? url : url + "/";
}

// An origin ?pack= may name: scheme://host[:port], or "*" for any.
std::string packOrigin(const std::string& origin) {
    if (origin == "*") return origin;
    const size_t scheme = origin.find("://");
    bool good = scheme != std::string::npos &&
                (origin.compare(0, scheme, "https") == 0 || origin.compare(0, scheme, "http") == 0);
    good = good && origin.size() > scheme + 3 && origin.find('/', scheme + 3) == std::string::npos;
    for (char c : origin) good = good && static_cast<unsigned char>(c) > ' ' && c != '"';
    if (!good) {
        throw ImportError("--allow-pack-from", "\"" + origin +
                                                   "\" is not a site's origin (https://host or "
                                                   "https://host:port, no path), nor *");
    }
    return origin;
}

std::string dataUrl(const char* type, const std::vector<uint8_t>& bytes) {
    return std::string("data:") + type + ";base64," + base64(bytes);
}

// The HTML with its checksum (over the text with the checksum's digits as zeros) filled in.
std::string withChecksum(std::string html) {
    const size_t at = html.find(kChecksumTag);
    if (at == std::string::npos) return html;
    const std::string sum = checksum(reinterpret_cast<const uint8_t*>(html.data()), html.size());
    html.replace(at + kChecksumTag.size(), sum.size(), sum);
    return html;
}

// Whether the file `out` is a single page the tool wrote, as it wrote it.
bool isOurSingleFile(const fs::path& out) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(out, ec);
    if (ec || size > kMaxSingleFileBytes) return false;
    std::ifstream in(out, std::ios::binary);
    std::string html(size, '\0');
    if (!in.read(html.data(), std::streamsize(size))) return false;
    const size_t at = html.find(kChecksumTag);
    if (html.find(kWrittenBy) == std::string::npos || at == std::string::npos) return false;
    const std::string sum = html.substr(at + kChecksumTag.size(), 16);
    html.replace(at + kChecksumTag.size(), 16, std::string(16, '0'));
    return checksum(reinterpret_cast<const uint8_t*>(html.data()), html.size()) == sum;
}

}  // namespace

const std::vector<std::string> kWebPageFiles = {
    "index.html",        "dialtone-page.css", "dialtone-page.js", "dialtone-worker.js",
    "dialtone-audio.js", "dialtone.js",       "dialtone.wasm"};

fs::path defaultWebPageDir() {
    const install::Lookup page = install::findData("web", kWebPageFiles.front());
    if (page) return page.found;
    throw ImportError("the web page",
                      "this copy has none (looked for a web page folder in " + page.triedText() +
                          "): build it with scripts/build.sh where emscripten is installed and "
                          "install again, or give --page DIR");
}

std::string htmlEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string base64(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (n > 1) v |= uint32_t(bytes[i + 1]) << 8;
        if (n > 2) v |= bytes[i + 2];
        out += kDigits[v >> 18 & 63];
        out += kDigits[v >> 12 & 63];
        out += n > 1 ? kDigits[v >> 6 & 63] : '=';
        out += n > 2 ? kDigits[v & 63] : '=';
    }
    return out;
}

RgbImage previewPicture(const pack::ShowPack& pack) {
    std::vector<uint8_t> screen(320 * 200, 0);
    drawSlot(pack, "backdrop left", 0, 0, screen);
    drawSlot(pack, "backdrop right", 160, 0, screen);
    drawSlot(pack, "talker 0", 0, 0, screen);
    RgbImage out(kPreviewWidth, kPreviewHeight);
    for (int y = 0; y < kPreviewHeight; ++y) {
        for (int x = 0; x < kPreviewWidth; ++x) {
            const uint8_t index =
                screen[size_t(y * 200 / kPreviewHeight) * 320 + size_t(x * 320 / kPreviewWidth)];
            const uint8_t* c = &pack.stored.masterPalette[index * 3];
            uint8_t* o = &out.rgb[(size_t(y) * kPreviewWidth + x) * 3];
            for (int k = 0; k < 3; ++k) o[k] = to8(uint8_t(c[k] & 63));
        }
    }
    return out;
}

RgbImage faviconPicture(const pack::ShowPack& pack) {
    std::vector<uint8_t> screen(320 * 200, 0);
    drawSlot(pack, "backdrop left", 0, 0, screen);
    drawSlot(pack, "backdrop right", 160, 0, screen);
    drawSlot(pack, "talker 0", 0, 0, screen);
    // The talker's square (its pixels are 5:6, so 6 columns to 5 rows), else the picture's
    // middle.
    int x0 = 0, y0 = 0, w = 320, h = 200;
    for (const pack::PictureSlot& slot : pack::pictureSlots(pack.stored.layout)) {
        pack::Bitmap b;
        if (slot.name == "talker 0" &&
            !pack::decodeRleImage(pack.blocks[slot.block], slot.offset, slot.name, b)) {
            w = std::min(320, b.width);
            h = std::min(200, b.height);
        }
    }
    const int side = std::min(h, w * 5 / 6);
    x0 += (w - side * 6 / 5) / 2;
    y0 += (h - side) / 2;
    RgbImage out(kIconSize, kIconSize);
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            const int sx = x0 + x * side * 6 / 5 / kIconSize, sy = y0 + y * side / kIconSize;
            const uint8_t* c = &pack.stored.masterPalette[screen[size_t(sy) * 320 + sx] * 3];
            uint8_t* o = &out.rgb[(size_t(y) * kIconSize + x) * 3];
            for (int k = 0; k < 3; ++k) o[k] = to8(uint8_t(c[k] & 63));
        }
    }
    return out;
}

std::string pageHtml(const std::string& templateHtml, const PageFacts& facts) {
    const size_t at = templateHtml.find(kTitleTag);
    if (at == std::string::npos || templateHtml.find(kGenerator) == std::string::npos) return {};
    const std::string name = htmlEscape(facts.title.empty() ? "dialtone" : facts.title);
    const std::string description =
        htmlEscape((facts.title.empty() ? "A BBS advert" : facts.title) +
                   ": a BBS advert of 1991 that plays in the browser, with its FM song and "
                   "speech.");
    std::string head = "<title>" + name + "</title>\n";
    head += "<meta name=\"description\" content=\"" + description + "\">\n";
    head += "<meta property=\"og:type\" content=\"website\">\n";
    head += "<meta property=\"og:title\" content=\"" + name + "\">\n";
    head += "<meta property=\"og:description\" content=\"" + description + "\">\n";
    if (!facts.pageUrl.empty()) {
        head += "<meta property=\"og:url\" content=\"" + htmlEscape(facts.pageUrl) + "\">\n";
    }
    if (!facts.previewUrl.empty()) {
        head += "<meta property=\"og:image\" content=\"" + htmlEscape(facts.previewUrl) + "\">\n";
        head += "<meta property=\"og:image:width\" content=\"640\">\n";
        head += "<meta property=\"og:image:height\" content=\"480\">\n";
        head += "<meta name=\"twitter:card\" content=\"summary_large_image\">";
    } else {
        head += "<meta name=\"twitter:card\" content=\"summary\">";
    }
    if (!facts.packOrigins.empty()) {
        std::string origins;
        for (const std::string& o : facts.packOrigins) origins += (origins.empty() ? "" : " ") + o;
        head += "\n<meta name=\"dialtone-pack-origins\" content=\"" + htmlEscape(origins) + "\">";
    }
    std::string html = templateHtml;
    html.replace(at, kTitleTag.size(), head);
    replaceAll(html, kGenerator, std::string(kWrittenBy));
    if (!facts.iconUrl.empty()) {
        html.replace(html.find(kStyleLink), kStyleLink.size(),
                     std::string(kStyleLink) + "\n<link rel=\"icon\" type=\"image/png\" href=\"" +
                         htmlEscape(facts.iconUrl) + "\">");
    }
    replaceAll(html, kShowName, "<h1 class=\"show-name\">" + name + "</h1>");
    replaceAll(html, kCanvasLabel, "aria-label=\"" + name + "\"");
    replaceAll(html, kPreviewSpot,
               facts.picture.empty() ? std::string()
                                     : "<img src=\"" + htmlEscape(facts.picture) + "\" alt=\"\">");
    return html;
}

namespace {

// The page with every file inside it: the page's script and styles inline, the other files in
// base64 beside them, its pictures as data: addresses.
std::string singleFileHtml(const std::vector<SiteFile>& page, const std::vector<uint8_t>& packBytes,
                           PageFacts facts, const fs::path& pageDir) {
    const std::string script = textOf(page[2].bytes), style = textOf(page[1].bytes);
    for (const auto& [text, name] :
         {std::pair{&script, "dialtone-page.js"}, std::pair{&style, "dialtone-page.css"}}) {
        const char* end = text == &script ? "</script" : "</style";
        for (size_t i = 0; i + std::strlen(end) <= text->size(); ++i) {
            if (strncasecmp(text->c_str() + i, end, std::strlen(end)) == 0) {
                throw ImportError((pageDir / name).string(),
                                  std::string("holds \"") + end + "\" and cannot be put inline");
            }
        }
    }
    std::string embedded = "{";
    for (size_t i = 3; i < page.size(); ++i) {
        embedded += "\"" + page[i].name + "\":\"" + base64(page[i].bytes) + "\",";
    }
    embedded += "\"" + std::string(kPackName) + "\":\"" + base64(packBytes) + "\"}";
    std::string html = pageHtml(textOf(page[0].bytes), facts);
    html.replace(html.find(kPageScript), kPageScript.size(),
                 "<script type=\"application/json\" id=\"dialtone-files\">" + embedded +
                     "</script>\n<script>\n" + script + "</script>");
    html.replace(html.find(kStyleLink), kStyleLink.size(),
                 "<style>\n" + style + "</style>\n" + std::string(kChecksumTag) +
                     std::string(16, '0') + "\">");
    return withChecksum(html);
}

int writeSingleFile(const fs::path& out, const std::string& html, bool force,
                    const fs::path& packFile, std::ostream& log) {
    std::error_code ec;
    const fs::file_status s = fs::symlink_status(out, ec);
    bool replaced = false;
    if (s.type() != fs::file_type::not_found) {
        if (s.type() != fs::file_type::regular) {
            throw ImportError(out.string(), "exists and is not a plain file; nothing was written");
        }
        if (!isOurSingleFile(out)) {
            if (!force) {
                throw ImportError(out.string(),
                                  "exists, and dialtone-pack web did not write it (or it changed "
                                  "since); nothing was written. --force replaces it");
            }
            replaced = true;
        }
    }
    writeFileAtomically(out, bytesOf(html));
    if (replaced) {
        log << "replaced " << output::printableMessage(out.string())
            << ", which dialtone-pack web had not written (--force)\n";
    }
    log << "wrote " << output::printableMessage(out.string()) << " (" << html.size()
        << " bytes: the page, its machine and "
        << output::printableMessage(packFile.filename().string()) << ")\n";
    return 0;
}

}  // namespace

int commandWeb(const fs::path& packFile, const fs::path& out, const WebOptions& options,
               std::ostream& log, std::ostream& err) {
    return guarded(err, [&] {
        // The pack first, checked as the player checks it: a pack that fails writes nothing.
        const std::vector<uint8_t> packBytes =
            readBytes(packFile, kMaxPackFileBytes, "a show pack");
        pack::ShowPack pack;
        if (auto p = pack::readPack(packBytes, pack)) {
            throw ImportError(packFile.string(), p->message());
        }
        if (auto p = pack::checkPack(pack)) throw ImportError(packFile.string(), p->message());
        PageFacts facts;
        facts.title = pack.title;
        const std::string site = siteUrl(options.url);
        for (const std::string& o : options.packOrigins) facts.packOrigins.push_back(packOrigin(o));

        const fs::path pageDir = options.pageDir.empty() ? defaultWebPageDir() : options.pageDir;
        std::vector<SiteFile> files;
        for (const std::string& name : kWebPageFiles) {
            const fs::path file = pageDir / name;
            std::error_code ec;
            if (!fs::is_regular_file(file, ec)) {
                throw ImportError(file.string(),
                                  "no such file: the web page is built by scripts/build.sh when "
                                  "emscripten is installed (or give --page DIR)");
            }
            files.push_back(
                {name, readBytes(file, kMaxWebPageFileBytes, "a file of the web page")});
        }
        const std::string templateHtml = textOf(files[0].bytes);
        if (pageHtml(templateHtml, {}).empty() ||
            templateHtml.find(kPageScript) == std::string::npos ||
            templateHtml.find(kStyleLink) == std::string::npos) {
            throw ImportError((pageDir / "index.html").string(),
                              "is not the page the web build makes (its title, its script or "
                              "its styles are missing)");
        }
        const std::vector<uint8_t> preview =
            encodeRgbPng(kPreviewName, kPreviewWidth, kPreviewHeight, previewPicture(pack).rgb);
        const std::vector<uint8_t> icon =
            encodeRgbPng(kIconName, kIconSize, kIconSize, faviconPicture(pack).rgb);

        if (options.singleFile) {
            facts.picture = dataUrl("image/png", preview);
            facts.iconUrl = dataUrl("image/png", icon);
            if (!site.empty()) facts.pageUrl = site + out.filename().string();
            return writeSingleFile(out, singleFileHtml(files, packBytes, facts, pageDir),
                                   options.force, packFile, log);
        }
        facts.previewUrl = site + kPreviewName;
        facts.picture = kPreviewName;
        facts.iconUrl = kIconName;
        facts.pageUrl = site;
        files[0].bytes = bytesOf(pageHtml(templateHtml, facts));
        files.push_back({kPackName, packBytes});
        files.push_back({kPreviewName, preview});
        files.push_back({kIconName, icon});
        writeSiteFolder(out, files, options.force, log);
        return 0;
    });
}

}  // namespace packtool
