/*
 * Tests the network address helpers: splitting "host:port" text, parsing and classifying IP
 * addresses, and the range of ports a user may choose. Each table pairs an input with the result
 * it must give, and each refusal is matched on its full text, which names the input and then the
 * reason.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/Address.h"
#include "support/Matchers.h"

namespace scribolta::net {
namespace {

using scribolta::testing::ErrorIs;

TEST(SplitHostPort, AcceptsTheFormsGoAccepts) {
    struct Case {
        const char* in;
        const char* host;
        const char* port;
    };
    for (auto c : {Case{"10.0.0.1:47831", "10.0.0.1", "47831"}, Case{"10.0.0.1:", "10.0.0.1", ""},
                   Case{"[::1]:80", "::1", "80"}, Case{":0", "", "0"}}) {
        auto r = splitHostPort(c.in);
        ASSERT_TRUE(r.has_value()) << c.in;
        EXPECT_EQ(r->host, c.host);
        EXPECT_EQ(r->port, c.port);
    }
}

TEST(SplitHostPort, RefusesMissingPortsAndStrayColons) {
    EXPECT_THAT(splitHostPort("10.0.0.1"), ErrorIs("address 10.0.0.1: missing port in address"));
    // An IPv6 address with a port but no brackets cannot be split, so the extra colons are
    // refused.
    EXPECT_THAT(splitHostPort("::1:80"), ErrorIs("address ::1:80: too many colons in address"));
    EXPECT_THAT(splitHostPort("[::1]"), ErrorIs("address [::1]: missing port in address"));
    EXPECT_THAT(splitHostPort("[::1"), ErrorIs("address [::1: missing ']' in address"));
}

TEST(PrivateAddresses, CoverExactlyThePrivateAndLoopbackRanges) {
    struct Case {
        const char* ip;
        bool privateOrLoopback;
        bool privateV4;
    };
    for (auto c :
         {Case{"10.0.0.1", true, true}, Case{"10.255.255.255", true, true},
          Case{"172.16.0.1", true, true}, Case{"172.31.255.255", true, true},
          Case{"172.32.0.1", false, false}, Case{"172.15.255.255", false, false},
          Case{"192.168.1.1", true, true}, Case{"192.169.0.1", false, false},
          Case{"127.0.0.1", true, false}, Case{"127.9.9.9", true, false},
          Case{"8.8.8.8", false, false}, Case{"0.0.0.0", false, false}, Case{"::1", true, false},
          Case{"fc00::1", true, false}, Case{"fdff::1", true, false}, Case{"fe80::1", false, false},
          Case{"::ffff:10.1.2.3", true, true}, Case{"::ffff:8.8.8.8", false, false},
          Case{"2001:db8::1", false, false}}) {
        auto ip = parseIp(c.ip);
        ASSERT_TRUE(ip) << c.ip;
        EXPECT_EQ(isPrivateOrLoopback(*ip), c.privateOrLoopback) << c.ip;
        EXPECT_EQ(isPrivateIPv4(*ip), c.privateV4) << c.ip;
    }
    // A host name, an address with a zone after '%', and an empty string all fail to parse.
    EXPECT_FALSE(parseIp("scribolta.local"));
    EXPECT_FALSE(parseIp("10.0.0.1%eth0"));
    EXPECT_FALSE(parseIp(""));
}

// The accepted range ends at 1024 and 65535; values below or above it, an empty string and text
// with a trailing letter give no port.
TEST(UserPort, Spans1024To65535) {
    EXPECT_FALSE(parseUserPort("80"));
    EXPECT_FALSE(parseUserPort("1023"));
    EXPECT_EQ(parseUserPort("1024"), 1024);
    EXPECT_EQ(parseUserPort("65535"), 65535);
    EXPECT_FALSE(parseUserPort("65536"));
    EXPECT_FALSE(parseUserPort("70000"));
    EXPECT_FALSE(parseUserPort(""));
    EXPECT_FALSE(parseUserPort("4783a"));
}

}  // namespace
}  // namespace scribolta::net
