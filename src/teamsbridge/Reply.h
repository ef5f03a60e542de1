#pragma once
// How the client reads a relay's reply: a redirect is refused, an error
// status carries the relay's own sentence, a success decodes the first JSON
// value of a body cut at 4 MiB.

#include <cstddef>

#include "base/Error.h"
#include "base/JsonMapping.h"
#include "net/HttpClient.h"
#include "net/JsonBody.h"
#include "teamsbridge/Records.h"

namespace scribolta::teamsbridge {

inline constexpr std::size_t maxReplyBytes = 4 * 1024 * 1024;

// A request that got no usable answer: not sent, timed out, redirected.
std::unexpected<Error> unreachable(std::string_view cause);

// The error of a reply that is not a success, or nothing.
Result<void> checkReply(const net::ClientResponse& response);

template <class T>
Result<T> readReply(const net::ClientResponse& response) {
    TRY(checkReply(response));
    return net::decodeFirstJson<T>(response.body);
}

}  // namespace scribolta::teamsbridge
