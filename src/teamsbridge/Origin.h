#pragma once
// The relay's address as this PC keeps it, device links, and pairing codes.

#include <string>
#include <string_view>

#include "base/Error.h"

namespace scribolta::teamsbridge {

// "https://host[:port][/path]" without a trailing "/"; plain "http" only on
// a loopback IP address.
Result<std::string> PublicOrigin(std::string_view address);

struct DeviceLink {
    std::string Origin;
    std::string Code;
};

// A "scribolta://link?server=…&code=…" link, accepted only for the relay
// this PC is configured with.
Result<DeviceLink> ParseDeviceLink(std::string_view link, std::string_view expectedOrigin);

// A pairing code as typed: surrounding blanks trimmed, spaces removed,
// upper case.
std::string normalizePairCode(std::string_view code);

}  // namespace scribolta::teamsbridge
