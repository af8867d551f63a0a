// The page's keys as the BIOS stores them: the physical key gives the scan code, the character
// the layout types gives the low byte; keys the PC lacks give nothing.
#include "frontends/web/browser_keys.h"

#include <gtest/gtest.h>

namespace frontends {
namespace {

TEST(BrowserKeys, PhysicalKeysAndTheirCharacters) {
    struct Case {
        const char* code;
        const char* key;
        bool shift;
        int want;  // -1: no key
    };
    const Case cases[] = {
        {"KeyA", "a", false, 0x1E61},
        {"KeyA", "A", true, 0x1E41},
        {"KeyZ", "z", false, 0x2C7A},
        {"KeyQ", "a", false, 0x1061},  // a French layout
        {"Space", " ", false, 0x3920},
        {"Enter", "Enter", false, 0x1C0D},
        {"NumpadEnter", "Enter", false, 0x1C0D},
        {"Escape", "Escape", false, 0x011B},
        {"Digit1", "1", false, 0x0231},
        {"Digit1", "!", true, 0x0221},
        {"Digit0", "0", false, 0x0B30},
        {"Minus", "-", false, 0x0C2D},
        {"F1", "F1", false, 0x3B00},
        {"F10", "F10", false, 0x4400},
        {"ArrowUp", "ArrowUp", false, 0x4800},
        {"Backspace", "Backspace", false, 0x0E08},
        {"F11", "F11", false, -1},
        {"F12", "F12", false, -1},
        {"ShiftLeft", "Shift", true, -1},
        {"MetaLeft", "Meta", false, -1},
        {"KeyAB", "a", false, -1},
        {"Key", "", false, -1},
        {"Digit", "", false, -1},
        {"Digit10", "", false, -1},
        {"", "", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.key);
        const auto got = biosKeyForBrowser(c.code, c.key, c.shift);
        if (c.want < 0) {
            EXPECT_FALSE(got.has_value());
        } else {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, c.want);
        }
    }
}

}  // namespace
}  // namespace frontends
