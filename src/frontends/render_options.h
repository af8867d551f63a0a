// What --render and --size accept, checked before anything is opened (and by the headless
// program, which has no encoder).
#pragma once

#include <optional>
#include <string>

namespace frontends {

// The container a file name asks for ("mp4" or "matroska"), or none for any other name.
std::optional<std::string> renderContainerFor(const std::string& path);

// "WxH" as a render size: whole multiples of 320 x 240, the same multiple both ways, up to
// 8 times. Returns the message when it is not one.
std::optional<std::string> parseRenderSize(const std::string& text, int& width, int& height);

}  // namespace frontends
