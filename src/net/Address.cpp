/*
 * Parses and sorts network address texts. splitHostPort and joinHostPort take "host:port" apart
 * and put it back, with brackets around hosts that hold colons. parseIp reads literals through
 * inet_pton into IpAddress. The range checks compare raw bytes after unmapped() turns an
 * IPv4-mapped IPv6 address into IPv4, so both forms fall in the same ranges.
 */
#include "net/Address.h"

#include <arpa/inet.h>

#include <charconv>

namespace scribolta::net {

Result<HostPort> splitHostPort(std::string_view address) {
    auto fail = [&](std::string_view why) {
        return failure("address " + std::string(address) + ": " + std::string(why));
    };
    // Splitting at the last colon lets a bracketed IPv6 host keep its own colons: in "[::1]:80"
    // the colon is at 5 and the ']' at 4, giving host "::1" and port "80".
    auto colon = address.rfind(':');
    if (colon == std::string_view::npos) return fail("missing port in address");
    std::string_view host;
    if (!address.empty() && address.front() == '[') {
        auto end = address.find(']');
        if (end == std::string_view::npos) return fail("missing ']' in address");
        // In "[::1]" the last colon lies inside the brackets, so the missing port is caught here,
        // by the ']' closing the text.
        if (end + 1 == address.size()) return fail("missing port in address");
        if (end + 1 != colon)
            return fail(address[end + 1] == ':' ? "too many colons in address"
                                                : "missing port in address");
        host = address.substr(1, end - 1);
        if (address.find('[', 1) != std::string_view::npos)
            return fail("unexpected '[' in address");
        if (address.find(']', end + 1) != std::string_view::npos)
            return fail("unexpected ']' in address");
    } else {
        host = address.substr(0, colon);
        // An unbracketed IPv6 literal such as "::1:80" leaves colons in the host and is refused.
        if (host.find(':') != std::string_view::npos) return fail("too many colons in address");
        if (host.find_first_of("[]") != std::string_view::npos)
            return fail(host.find('[') != std::string_view::npos ? "unexpected '[' in address"
                                                                 : "unexpected ']' in address");
    }
    return HostPort{std::string(host), std::string(address.substr(colon + 1))};
}

std::string joinHostPort(std::string_view host, std::string_view port) {
    if (host.find(':') != std::string_view::npos)
        return "[" + std::string(host) + "]:" + std::string(port);
    return std::string(host) + ":" + std::string(port);
}

std::string IpAddress::text() const {
    char buf[INET6_ADDRSTRLEN] = {};
    inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), buf, sizeof buf);
    return buf;
}

IpAddress IpAddress::unmapped() const {
    static constexpr std::uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    // Only ::ffff:a.b.c.d has this 12-byte prefix; its last four bytes become the IPv4 address.
    if (!v6 || !std::equal(prefix, prefix + 12, bytes.begin())) return *this;
    IpAddress v4;
    std::copy(bytes.begin() + 12, bytes.end(), v4.bytes.begin());
    return v4;
}

std::optional<IpAddress> parseIp(std::string_view text) {
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    std::string s(text);
    IpAddress ip;
    // IPv4 is tried first and fills only the first four bytes, leaving the rest zero.
    if (inet_pton(AF_INET, s.c_str(), ip.bytes.data()) == 1) return ip;
    if (inet_pton(AF_INET6, s.c_str(), ip.bytes.data()) == 1) {
        ip.v6 = true;
        return ip;
    }
    return std::nullopt;
}

bool isPrivateIPv4(const IpAddress& address) {
    IpAddress ip = address.unmapped();
    if (ip.v6) return false;
    auto b = ip.bytes;
    // The mask keeps the top four bits of the second byte: 172.31 gives 16 and is private, while
    // 172.32 gives 32 and is not.
    return b[0] == 10 || (b[0] == 172 && (b[1] & 0xf0) == 16) || (b[0] == 192 && b[1] == 168);
}

bool isPrivateOrLoopback(const IpAddress& address) {
    IpAddress ip = address.unmapped();
    if (!ip.v6) return isPrivateIPv4(ip) || ip.bytes[0] == 127;
    // Masking the low bit accepts both fc and fd, which is the fc00::/7 range.
    if ((ip.bytes[0] & 0xfe) == 0xfc) return true;
    static constexpr std::array<std::uint8_t, 16> loopback = {0, 0, 0, 0, 0, 0, 0, 0,
                                                              0, 0, 0, 0, 0, 0, 0, 1};
    return ip.bytes == loopback;
}

std::optional<std::uint16_t> parseUserPort(std::string_view port) {
    // Five digits cannot overflow an unsigned, and from_chars takes no sign or space, so "+2000"
    // and " 2000" fail while "01024" is read as 1024.
    if (port.empty() || port.size() > 5) return std::nullopt;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc{} || end != port.data() + port.size()) return std::nullopt;
    if (value < 1024 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace scribolta::net
