#pragma once
// IP address texts: splitting "host:port", parsing literal addresses and
// telling private and loopback ranges apart, as every server and client of
// the program needs before it opens a socket.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"

namespace scribolta::net {

struct HostPort {
    std::string host;  // without the square brackets of an IPv6 literal
    std::string port;  // may be empty ("10.0.0.1:")
};

// Splits "host:port" or "[v6]:port" at the last colon. Only a bracketed
// host may hold colons, and no brackets may stray elsewhere. The error is
// "address <address>: " and one of "missing port in address", "too many
// colons in address", "missing ']' in address", "unexpected '[' in address"
// or "unexpected ']' in address".
Result<HostPort> splitHostPort(std::string_view address);

// "host:port", with square brackets around an IPv6 host.
std::string joinHostPort(std::string_view host, std::string_view port);

// A literal IPv4 or IPv6 address (no zone, no host names).
struct IpAddress {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};  // IPv4 uses the first 4

    // IPv4 in dotted decimal; IPv6 in lower-case hex without leading zeros,
    // the longest run of two or more zero groups written as "::".
    std::string text() const;
    // An IPv4-mapped IPv6 address as plain IPv4; others unchanged.
    IpAddress unmapped() const;
    bool operator==(const IpAddress&) const = default;
};

std::optional<IpAddress> parseIp(std::string_view text);

// 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16 (IPv4 or IPv4-mapped).
bool isPrivateIPv4(const IpAddress& ip);
// The private or loopback ranges every session check uses: the IPv4 private
// ranges, 127.0.0.0/8, fc00::/7 and ::1 (IPv4-mapped forms count as IPv4).
bool isPrivateOrLoopback(const IpAddress& ip);

// A decimal port text from 1024 to 65535, without sign or spaces.
std::optional<std::uint16_t> parseUserPort(std::string_view port);

}  // namespace scribolta::net
