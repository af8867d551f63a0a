// The caller on a socket: telnet's IAC doubled in the data but not in the door's own commands,
// and a caller that hangs up seen at once, whichever way the hang-up shows.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "frontends/door/fd_caller_link.h"

namespace {

using frontends::door::FdCallerLink;

std::string readAll(int fd) {
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) got.append(buf, size_t(n));
    return got;
}

TEST(FdCallerLink, DataDoublesIacButTheOfferDoesNot) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    {
        FdCallerLink link(pair[0], pair[0], true);
        const std::string offer = readAll(pair[1]);
        EXPECT_EQ(offer.size(), 15u);
        EXPECT_EQ(offer.substr(0, 3), std::string("\xff\xfb\x00", 3));
        link.send(
            "a\xff"
            "b");
        EXPECT_TRUE(link.drain(1));
        EXPECT_EQ(readAll(pair[1]),
                  "a\xff\xff"
                  "b");
        // The client's key and its answer to the offer: the key comes through, no reply goes.
        const char typed[] = {char(0xff), char(0xfd), 0, ' '};
        ASSERT_EQ(::send(pair[1], typed, sizeof typed, 0), ssize_t(sizeof typed));
        std::vector<uint16_t> keys;
        EXPECT_TRUE(link.poll(keys));
        EXPECT_EQ(keys, std::vector<uint16_t>{0x3920});
        EXPECT_EQ(readAll(pair[1]), "");
    }
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(FdCallerLink, AHangUpIsSeenOnReadAndOnWrite) {
    for (const bool byWrite : {false, true}) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        FdCallerLink link(pair[0], pair[0], false);
        ::close(pair[1]);
        std::vector<uint16_t> keys;
        if (byWrite) {
            link.send("after the hang-up");  // EPIPE, not a signal that ends the program
            EXPECT_TRUE(link.gone());
        } else {
            EXPECT_FALSE(link.poll(keys));  // end of file
        }
        EXPECT_FALSE(link.poll(keys));
        EXPECT_FALSE(link.drain(1));
        ::close(pair[0]);
    }
}

}  // namespace
