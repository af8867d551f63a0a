#include "web_site.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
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

namespace packtool {
namespace {

namespace fs = std::filesystem;

// What the web build's index.html holds where the show's name and the scripts go.
constexpr std::string_view kTitleTag = "<title>dialtone</title>";
constexpr std::string_view kPageScript = "<script src=\"dialtone-page.js\"></script>";
constexpr const char* kPackName = "show.pack";
constexpr const char* kPreviewName = "preview.png";
constexpr int kPreviewWidth = 640;
constexpr int kPreviewHeight = 480;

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

// Refuses before anything is written when `file` stands there as something other than a plain
// file (a folder, a link, a device): it is not ours to replace.
void checkReplaceable(const fs::path& file) {
    std::error_code ec;
    const fs::file_status s = fs::symlink_status(file, ec);
    if (ec || s.type() == fs::file_type::not_found || s.type() == fs::file_type::regular) return;
    throw ImportError(file.string(), "exists and is not a plain file; nothing was written");
}

}  // namespace

const std::vector<std::string> kWebPageFiles = {"index.html",         "dialtone-page.js",
                                                "dialtone-worker.js", "dialtone-audio.js",
                                                "dialtone.js",        "dialtone.wasm"};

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

std::string pageHtml(const std::string& templateHtml, const std::string& title, bool preview) {
    const size_t at = templateHtml.find(kTitleTag);
    if (at == std::string::npos) return {};
    const std::string name = htmlEscape(title.empty() ? "dialtone" : title);
    const std::string description = htmlEscape((title.empty() ? "A BBS advert" : title) +
                                               ": a BBS advert of 1991 that plays "
                                               "in the browser, with its FM song and speech.");
    std::string head = "<title>" + name + "</title>\n";
    head += "<meta name=\"description\" content=\"" + description + "\">\n";
    head += "<meta property=\"og:type\" content=\"website\">\n";
    head += "<meta property=\"og:title\" content=\"" + name + "\">\n";
    head += "<meta property=\"og:description\" content=\"" + description + "\">\n";
    if (preview) {
        head += "<meta property=\"og:image\" content=\"" + std::string(kPreviewName) + "\">\n";
        head += "<meta property=\"og:image:width\" content=\"640\">\n";
        head += "<meta property=\"og:image:height\" content=\"480\">\n";
        head += "<meta name=\"twitter:card\" content=\"summary_large_image\">";
    } else {
        head += "<meta name=\"twitter:card\" content=\"summary\">";
    }
    std::string html = templateHtml;
    html.replace(at, kTitleTag.size(), head);
    return html;
}

int commandWeb(const fs::path& packFile, const fs::path& out, const fs::path& pageGiven,
               bool singleFile, std::ostream& log, std::ostream& err) {
    return guarded(err, [&] {
        // The pack first, checked as the player checks it: a pack that fails writes nothing.
        const std::vector<uint8_t> packBytes =
            readBytes(packFile, kMaxPackFileBytes, "a show pack");
        pack::ShowPack pack;
        if (auto p = pack::readPack(packBytes, pack)) {
            throw ImportError(packFile.string(), p->message());
        }
        if (auto p = pack::checkPack(pack)) throw ImportError(packFile.string(), p->message());

        const fs::path pageDir = pageGiven.empty() ? defaultWebPageDir() : pageGiven;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        for (const std::string& name : kWebPageFiles) {
            std::error_code ec;
            if (!fs::is_regular_file(pageDir / name, ec)) {
                throw ImportError((pageDir / name).string(),
                                  "no such file: the web page is built by scripts/build.sh when "
                                  "emscripten is installed (or give --page DIR)");
            }
            files.emplace_back(
                name, readBytes(pageDir / name, kMaxWebPageFileBytes, "a file of the web page"));
        }
        const std::string templateHtml = textOf(files[0].second);
        if (pageHtml(templateHtml, "", false).empty() ||
            templateHtml.find(kPageScript) == std::string::npos) {
            throw ImportError((pageDir / "index.html").string(),
                              "is not the page the web build makes (its title or its script "
                              "tag is missing)");
        }

        if (singleFile) {
            // The page's script inline, every other file in base64 beside it.
            const std::string script = textOf(files[1].second);
            for (size_t i = 0; i + 8 <= script.size(); ++i) {
                if (strncasecmp(script.c_str() + i, "</script", 8) == 0) {
                    throw ImportError((pageDir / "dialtone-page.js").string(),
                                      "holds \"</script\" and cannot be put inline");
                }
            }
            std::string embedded = "{";
            for (size_t i = 2; i < files.size(); ++i) {
                embedded += "\"" + files[i].first + "\":\"" + base64(files[i].second) + "\",";
            }
            embedded += "\"" + std::string(kPackName) + "\":\"" + base64(packBytes) + "\"}";
            std::string html = pageHtml(templateHtml, pack.title, false);
            html.replace(html.find(kPageScript), kPageScript.size(),
                         "<script type=\"application/json\" id=\"dialtone-files\">" + embedded +
                             "</script>\n<script>\n" + script + "</script>");
            checkReplaceable(out);
            writeFileAtomically(out, bytesOf(html));
            log << "wrote " << output::printableMessage(out.string()) << " (" << html.size()
                << " bytes: the page, its machine and "
                << output::printableMessage(packFile.filename().string()) << ")\n";
            return 0;
        }

        std::error_code ec;
        if (fs::exists(out, ec) && !fs::is_directory(out, ec)) {
            throw ImportError(out.string(), "exists and is not a folder; nothing was written");
        }
        files[0].second = bytesOf(pageHtml(templateHtml, pack.title, true));
        files.emplace_back(kPackName, packBytes);
        for (const auto& f : files) checkReplaceable(out / f.first);
        checkReplaceable(out / kPreviewName);
        fs::create_directories(out, ec);
        if (ec) throw ImportError(out.string(), "cannot be created: " + ec.message());
        files.emplace_back(kPreviewName, encodeRgbPng((out / kPreviewName).string(), kPreviewWidth,
                                                      kPreviewHeight, previewPicture(pack).rgb));
        // Every file whole beside its target before any is renamed into place: a write that
        // fails (a full disk) leaves the folder as it was.
        std::vector<std::unique_ptr<output::OutputFile>> staged;
        for (const auto& [name, bytes] : files) {
            output::throwIfStopped();
            staged.push_back(std::make_unique<output::OutputFile>(out / name));
            staged.back()->write(bytes.data(), bytes.size());
            staged.back()->finish();
        }
        uint64_t total = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            staged[i]->commit();
            log << "  " << files[i].first << "  " << files[i].second.size() << " bytes\n";
            total += files[i].second.size();
        }
        log << "wrote " << output::printableMessage(out.string()) << "/ (" << files.size()
            << " files, " << total
            << " bytes): upload the folder as it is; the page is its index.html\n";
        return 0;
    });
}

}  // namespace packtool
