#pragma once
// The panel's two links to the meeting relay: a running share and the
// linked PC. Each loop holds its connection and checks, under the panel's
// mu, that it is still the panel's before writing anything.

#include <memory>
#include <stop_token>

#include "teamsbridge/Client.h"
#include "teamsbridge/Records.h"

namespace scribolta::collab {

struct teamsConnection {
    std::shared_ptr<teamsbridge::Client> client;  // already paired
    std::stop_source cancel;
};

struct pcConnection {
    teamsbridge::DeviceCredential credential;
    std::stop_source cancel;
    bool online = false;  // guarded by the panel's mu
};

// The e-mail of a PC that shares from the meeting without a saved address:
// "pc-" and part of its member ID at a domain that never resolves.
inline constexpr std::string_view linkedPCDomain = "pc.scribolta.invalid";
inline constexpr std::size_t linkedPCIDLength = 16;
inline constexpr std::string_view linkedPCFallbackName = "Presentatore";

}  // namespace scribolta::collab
