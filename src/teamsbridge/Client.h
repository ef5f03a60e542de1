#pragma once
// The program's client of the meeting relay: pairing a session with a
// meeting code, keeping its room in sync, uploading frames, and a PC linked
// as a device. HTTPS JSON only (plain HTTP on loopback addresses), 8 s per
// request, redirects refused, replies read up to 4 MiB.
//
// One background loop and short calls of the panel may use a client at the
// same time: Access is written only by Pair, before any loop starts, and the
// HTTP client is safe for concurrent requests.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "net/Http.h"
#include "net/HttpClient.h"
#include "teamsbridge/Records.h"

namespace scribolta::teamsbridge {

struct Client {
    std::string Origin;
    teamsbridge::Access Access;
    std::unique_ptr<net::HttpClient> HTTP;

    // Pairs with a meeting code as typed; the access is kept.
    Result<void> Pair(const net::Deadline& deadline, std::string_view code);
    // state: the session snapshot as JSON.
    Result<SyncReply> Sync(const net::Deadline& deadline, std::uint64_t ack, std::string state);
    Result<void> Frame(const net::Deadline& deadline, std::string jpeg, std::uint64_t epoch,
                       std::uint64_t seq);
    Result<void> Stop(const net::Deadline& deadline);

    Result<DeviceCredential> ClaimDevice(const net::Deadline& deadline, std::string_view code);
    // Without ready, the device reports itself ready.
    Result<DevicePoll> PollDevice(const net::Deadline& deadline, const DeviceCredential& credential,
                                  std::string_view screen,
                                  std::optional<bool> ready = std::nullopt);
    Result<void> RemoveDevice(const net::Deadline& deadline, const DeviceCredential& credential);

  private:
    Result<net::ClientResponse> post(const net::Deadline& deadline, std::string_view path,
                                     std::string_view token, std::string_view contentType,
                                     std::string body);
};

inline constexpr std::chrono::seconds requestTimeout{8};

Result<Client> NewClient(std::string_view address);

// A client for a linked PC's relay; the credential must hold an id and a
// token of 32 characters each.
Result<Client> DeviceClient(const DeviceCredential& credential);

}  // namespace scribolta::teamsbridge
