#pragma once
// Checks that the program's servers apply to every request before routing:
// refusal of requests that a web browser sent on a page's behalf, a
// per-address count of requests in each second, and the pieces of a
// browser's sign-in: secrets, query parameters and cookies.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "net/Http.h"

namespace scribolta::net {

// A browser adds "Origin" or "Sec-Fetch-Site" to the requests a page makes;
// our own clients never send them.
bool isBrowserOriginated(const Request& request);

// Whether a secret sent by a client equals ours: same length and equal
// bytes, in a time that depends only on the length.
bool sameSecret(std::string_view sent, std::string_view secret);

// The first value of a query parameter, percent-decoded with "+" as a
// space. Pairs that hold a ";" or a broken escape are skipped.
std::optional<std::string> queryValue(std::string_view query, std::string_view name);

// The value of the first cookie of that name in the "Cookie" fields,
// without surrounding quotes. Cookies whose value holds bytes a cookie
// may not carry are skipped.
std::optional<std::string> cookieValue(const Headers& headers, std::string_view name);

// The host a request names: the authority of an absolute-form target, which
// HTTP/1.1 puts before the Host field, else that field.
std::string_view requestHost(const Request& request);

// The headers every answer of a served page carries: no caching, no
// sniffing, no framing, no referrer, and the page's content policy.
void setPageSecurityHeaders(Headers& headers, std::string_view contentSecurityPolicy);

// Counts the requests of each address within one Unix second. Entries older
// than ten seconds are pruned once more than 1024 addresses are known, so
// the map stays small however many addresses appear.
class RequestCounter {
  public:
    static constexpr std::uint32_t limitPerSecond = 100;
    static constexpr std::size_t pruneAbove = 1024;
    static constexpr std::int64_t pruneAfterSeconds = 10;

    // Counts the request; false when it is beyond the limit of its second.
    bool allow(const std::string& address, std::int64_t unixSecond);
    std::size_t size() const;

  private:
    struct Count {
        std::int64_t At = 0;
        std::uint32_t N = 0;
    };
    mutable std::mutex mu_;
    std::unordered_map<std::string, Count> counts_;
};

}  // namespace scribolta::net
