#pragma once
// Answers that are files: validators, conditional requests and single byte
// ranges, turned into a status, headers and the part of the file to send.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "net/Http.h"

namespace scribolta::net::detail {

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::string httpDate(std::time_t t);
std::optional<std::time_t> parseHttpDate(std::string_view text);

// A file answer after its conditional and Range headers were applied: the
// open file (-1 when none is sent) and the bytes to send from it.
struct FilePlan {
    int fd = -1;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Opens the response's file and applies the request's conditions and Range
// to the response; a missing file becomes a 404.
FilePlan planFile(const Request& req, Response& res);

}  // namespace scribolta::net::detail
