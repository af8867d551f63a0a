// The shape a manifest may have before the TOML parser sees it. The parser descends once for
// every part of a dotted key or table header and for every list or inline table inside
// another: a key of 50,000 parts would run it out of stack. A manifest needs a few parts and a
// few levels; these bounds are far above that and far below what the parser can take.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace packtool {

constexpr size_t kMaxKeyParts = 32;  // a.b.c = 1 has 3
constexpr size_t kMaxNesting = 32;   // [[1, 2], [3]] has 2
constexpr size_t kMaxManifestText = 1u << 20;

// Why the manifest text is refused ("line N: ..."), or nothing when it is within the bounds.
// Strings and comments are skipped as TOML reads them, so a dot or a bracket in them counts
// for nothing.
std::optional<std::string> manifestOutOfBounds(std::string_view text);

}  // namespace packtool
