#pragma once
// The URL reading that relay addresses and device links are checked with:
// the common reading of web clients, strict about escapes, control bytes,
// ports and host characters, with the parts kept apart so that the callers
// can refuse what they must not carry.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scribolta::teamsbridge::detail {

struct Url {
    std::string scheme;  // lower case
    bool hasAuthority = false;
    bool hasUserInfo = false;
    std::string host;               // as written, port included
    std::string path;               // percent-decoded
    bool pathNeedsRawForm = false;  // its escaped form is not the usual one
    bool hasQuery = false;          // a "?" was written, even with nothing after it
    std::string rawQuery;
    bool hasFragment = false;
};

std::optional<Url> parseUrl(std::string_view text);

// The host without port and without the brackets of an IPv6 address.
std::string_view hostName(std::string_view host);

// The query's keys and values, decoded; nullopt when any part is malformed.
std::optional<std::map<std::string, std::vector<std::string>>> parseQuery(
    std::string_view rawQuery);

}  // namespace scribolta::teamsbridge::detail
