#include "frontends/render_options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace frontends {

std::optional<std::string> renderContainerFor(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::nullopt;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == "mp4") return "mp4";
    if (ext == "mkv") return "matroska";
    return std::nullopt;
}

std::optional<std::string> parseRenderSize(const std::string& text, int& width, int& height) {
    int w = 0, h = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &rest) != 2 || w <= 0 || h <= 0) {
        return "\"" + text + "\" is not a size WxH, e.g. 1280x960";
    }
    if (w % 320 != 0 || h % 240 != 0 || w / 320 != h / 240 || w / 320 > 8) {
        return "\"" + text +
               "\": the size is a whole multiple of 320x240 (320x240, 640x480, 960x720, "
               "1280x960, ... up to 2560x1920)";
    }
    width = w;
    height = h;
    return std::nullopt;
}

}  // namespace frontends
