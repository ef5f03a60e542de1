#pragma once
// This PC's identity in shared sessions: one Ed25519 key pair that signs join
// requests and, for a presenter, the TLS certificate. Its key ID is the PC's
// member ID, and the first 12 characters of that ID are the device code that
// people compare before the presenter approves a device.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "base/Clock.h"
#include "base/Error.h"
#include "collab/Records.h"

namespace scribolta::collab {

// The 32-byte seed followed by the 32-byte public key.
using PrivateKey = std::array<std::uint8_t, 64>;
using PublicKey = std::array<std::uint8_t, 32>;

// The accepted distance between a join request's time and ours.
inline constexpr std::int64_t joinClockSkewSeconds = 120;
inline constexpr std::size_t maxNameCodePoints = 80;

// The one answer to every request whose sender cannot be trusted: a bad
// join request or token, a closed session, another member's mark.
inline constexpr std::string_view unauthorizedText = "Accesso non autorizzato";

struct Identity {
    std::string Name;
    std::string Email;
    PrivateKey Key{};  // never written out with the rest

    // KeyID of the public half of Key: this PC's member ID.
    std::string ID() const;
    PublicKey publicKey() const;

    // A freshly signed join request with a new nonce and the current time.
    Result<collab::JoinRequest> JoinRequest(const Clock& clock = systemClock()) const;

    static constexpr auto jsonFields() {
        return std::tuple{json::field("name", &Identity::Name),
                          json::field("email", &Identity::Email)};
    }
};

// A new key pair from the secure random source.
Result<PrivateKey> GenerateKey();

// The exact bytes a join request's signature covers: the request as compact
// JSON with an empty signature, members in their fixed order.
std::string signedMessage(const JoinRequest& request);

// The public key of a request that is well formed, recent and correctly
// signed; every failure is "Accesso non autorizzato".
Result<PublicKey> VerifyJoin(const JoinRequest& request, const Clock& clock = systemClock());

}  // namespace scribolta::collab
