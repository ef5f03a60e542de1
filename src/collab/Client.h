#pragma once
// The participant's side of a session: requests to the presenter's HTTPS
// service over a client that trusts exactly the presenter's certificate,
// authenticated with the bearer token of the latest "connected" join reply.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/Base64.h"
#include "base/Error.h"
#include "collab/Identity.h"
#include "collab/Records.h"
#include "net/Http.h"
#include "net/HttpClient.h"

namespace scribolta::collab {

inline constexpr std::string_view serverName = "scribolta.local";
inline constexpr std::size_t maxJoinReplyBytes = 8192;
inline constexpr std::size_t maxStateBytes = 5'242'880;
inline constexpr std::size_t maxFrameBytesRead = 3'145'728;
inline constexpr std::uint64_t maxFramePixels = 4'000'000;

struct FrameImage {
    Bytes JPEG;  // empty when the presenter has no frame
    std::uint64_t Epoch = 0;
    std::uint64_t Seq = 0;
    std::int64_t Captured = 0;
};

class Client {
  public:
    HostInfo Info;
    collab::Identity Identity;
    std::unique_ptr<net::HttpClient> HTTP;
    std::string ID;  // this PC's member ID

    Result<JoinReply> Join(const net::Deadline& deadline);
    Result<State> View(const net::Deadline& deadline);
    Result<void> Submit(const net::Deadline& deadline, const Command& command);
    Result<FrameImage> Frame(const net::Deadline& deadline);
    // Says goodbye (at most one second, errors ignored) and drops the kept
    // connections.
    void Close();

    std::string token() const;

  private:
    Result<net::ClientResponse> request(const net::Deadline& deadline, std::string method,
                                        std::string_view path, std::optional<std::string> body,
                                        std::size_t maxBodyBytes);

    mutable std::mutex mu;
    std::string Token;  // guarded by mu
};

Result<std::unique_ptr<Client>> NewClient(const Identity& identity, const HostInfo& presenter);

// The error of an answer that is not a success: its "error" text, or
// "Il presentatore non è disponibile (<status>)".
Error responseError(const net::ClientResponse& response);

}  // namespace scribolta::collab
