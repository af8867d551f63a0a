// The caller's bytes: telnet's commands answered and taken out, keys left.
#include <gtest/gtest.h>

#include <random>

#include "frontends/door/telnet_input.h"

namespace {

using frontends::door::TelnetInput;

constexpr char kIac = char(255), kWill = char(251), kWont = char(252), kDo = char(253),
               kDont = char(254), kSb = char(250), kSe = char(240);

struct Fed {
    std::vector<uint16_t> keys;
    std::string replies;
};

Fed feed(TelnetInput& in, const std::string& bytes) {
    Fed f;
    in.feed({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, f.keys, f.replies);
    return f;
}

TEST(TelnetInput, NegotiationIsAnsweredOnceAndNeverBecomesKeys) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string replies;
    } const cases[] = {
        {"DO binary is agreed", {kIac, kDo, 0}, {kIac, kWill, 0}},
        {"DO echo is agreed", {kIac, kDo, 1}, {kIac, kWill, 1}},
        {"DO terminal type is refused", {kIac, kDo, 24}, {kIac, kWont, 24}},
        {"WILL echo from the client is refused", {kIac, kWill, 1}, {kIac, kDont, 1}},
        {"WILL suppress-go-ahead is agreed", {kIac, kWill, 3}, {kIac, kDo, 3}},
        {"DONT of what is off needs no answer", {kIac, kDont, 1}, {}},
        {"WONT of what is off needs no answer", {kIac, kWont, 0}, {}},
        {"a repeated DO is answered once", {kIac, kDo, 3, kIac, kDo, 3}, {kIac, kWill, 3}},
        {"subnegotiation is skipped whole",
         {kIac, kSb, 24, 0, 'x', kIac, kIac, 'y', kIac, kSe},
         {}},
        {"NOP and AYT are dropped", {kIac, char(241), kIac, char(246)}, {}},
    };
    for (const Case& c : cases) {
        TelnetInput in;
        const Fed f = feed(in, c.bytes);
        EXPECT_TRUE(f.keys.empty()) << c.what;
        EXPECT_EQ(f.replies, c.replies) << c.what;
    }
}

// After the door's offer, the client's agreement is no news: answering it would start a loop.
TEST(TelnetInput, TheClientsAgreementToTheOfferIsNotAnswered) {
    TelnetInput in;
    const std::string offer = in.offer();
    EXPECT_EQ(offer, (std::string{kIac, kWill, 0, kIac, kDo, 0, kIac, kWill, 1, kIac, kWill, 3,
                                  kIac, kDo, 3}));
    const Fed agreed =
        feed(in, {kIac, kDo, 0, kIac, kWill, 0, kIac, kDo, 1, kIac, kDo, 3, kIac, kWill, 3});
    EXPECT_EQ(agreed.replies, "");
    // A refusal turns the option off, said once.
    EXPECT_EQ(feed(in, {kIac, kDont, 1}).replies, (std::string{kIac, kWont, 1}));
    EXPECT_EQ(feed(in, {kIac, kDont, 1}).replies, "");
}

TEST(TelnetInput, KeysComeThroughAroundCommandsEvenSplitAcrossReads) {
    TelnetInput in;
    std::vector<uint16_t> keys;
    std::string replies;
    const std::string bytes = {' ', kIac, kDo, 0,    '\r', '\n', kIac, kIac, char(27), '[', 'A',
                               'q', '\r', 0,   kIac, kSb,  31,   0,    80,   kIac,     kSe, ' '};
    for (const char b : bytes) {  // one byte a read: every state carries over
        const uint8_t u = uint8_t(b);
        in.feed({&u, 1}, keys, replies);
    }
    const std::vector<uint16_t> want = {0x3920, 0x1C0D, 0x011B, 0x1071, 0x1C0D, 0x3920};
    EXPECT_EQ(keys, want);
    EXPECT_EQ(replies, (std::string{kIac, kWill, 0}));
}

TEST(TelnetInput, RandomBytesGiveOnlyKeysAndBoundedAnswers) {
    std::mt19937 random(3);
    TelnetInput in;
    std::string bytes(200000, '\0');
    for (char& b : bytes) b = char(random() % 4 == 0 ? 255 : random());
    const Fed f = feed(in, bytes);
    for (const uint16_t k : f.keys) EXPECT_NE(k, 0);
    // Each answer is three bytes for at least three bytes read.
    EXPECT_LE(f.replies.size(), bytes.size());
    EXPECT_EQ(f.replies.size() % 3, 0u);
    // Whatever came before, a clean sequence after a broken one is read again.
    TelnetInput after;
    feed(after, {kIac, kSb, 1, 2, 3});  // a subnegotiation that never ends...
    EXPECT_TRUE(feed(after, "   ").keys.empty());
    EXPECT_EQ(feed(after, {kIac, kSe, ' '}).keys, std::vector<uint16_t>{0x3920});  // ...until SE
}

}  // namespace
