#pragma once
// LAN discovery of presenters: a participant sends one query to a multicast
// group, every presenter on the network answers it by unicast with its
// HostInfo. Also lists this PC's private addresses for the presenter to pick.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collab/Records.h"
#include "net/Address.h"

namespace scribolta::collab {

inline constexpr std::string_view discoveryGroup = "239.255.76.67";
inline constexpr std::uint16_t discoveryPort = 47832;
inline constexpr std::string_view discoveryQuery = "SCRIBOLTA_BETA_DISCOVER_V1";
inline constexpr std::chrono::milliseconds discoveryWait{1400};

// Answers discovery queries with info until the returned function is
// called. When the group cannot be joined there is no responder, and the
// function does nothing.
std::function<void()> advertise(const HostInfo& info);

// Queries the group once and collects the answers for 1.4 seconds; entries
// are keyed by their pin, in no particular order. Never fails: a blocked
// multicast yields an empty list.
std::vector<HostInfo> Discover();

// The checks of one answer: a private or loopback sender, a well-formed
// HostInfo whose pin matches its certificate, and its address rewritten to
// the sender's address with the announced port.
std::optional<HostInfo> acceptDiscoveryAnswer(std::string_view datagram,
                                              const net::IpAddress& sender);

// The private IPv4 addresses of the interfaces that are up and not loopback,
// in the order of the interfaces and their addresses, without repeats.
std::vector<std::string> PrivateAddresses();

}  // namespace scribolta::collab
