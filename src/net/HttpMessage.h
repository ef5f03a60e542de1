#pragma once
// The parts of HTTP/1.1 messages the server writes and reads itself: the
// request target, the response head and the answers to requests that
// cannot be read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/Http.h"

namespace scribolta::net::detail {

// In a query, "+" stands for a space; in a path it is itself.
enum class PlusSign : bool { Kept, Space };

// Decodes %XX escapes; none for a broken one.
std::optional<std::string> percentDecode(std::string_view s, PlusSign plus);

// Splits a request target into the decoded path and the raw query. An
// absolute-form target ("http://host/path") is reduced to its path.
bool splitTarget(std::string_view target, std::string& path, std::string& query);

bool statusHasBody(int status);

// Appends the status line and headers of `response` to `out`, with
// Content-Length `length` when the status has a body, a Date unless the
// handler set one, and "Connection: close" unless the connection stays.
void appendResponseHead(std::string& out, const Response& response, std::uint64_t length,
                        bool keepAlive);

// A whole answer, closing the connection, to a request that cannot be
// read: "400 Bad Request" and the like, with `text` as the body's reason.
std::string plainError(int status, std::string_view text);

}  // namespace scribolta::net::detail
