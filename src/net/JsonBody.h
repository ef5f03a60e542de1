#pragma once
// JSON request and answer bodies of the program's HTTP APIs: readJSON takes
// exactly one JSON value of exactly the target's members from a body of at
// most 384 KiB; writeJSON answers compact JSON and a line feed.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "base/JsonMapping.h"
#include "net/Http.h"

namespace scribolta::net {

inline constexpr std::size_t maxJsonBodyBytes = 393'216;

inline constexpr std::string_view badContentTypeText = "Formato richiesta non valido";
inline constexpr std::string_view badBodyText = "Richiesta troppo grande o non valida";
inline constexpr std::string_view trailingDataText = "Richiesta non valida";

// Where the first JSON value of text ends (after skipping leading white
// space), or nullopt when the text does not hold a complete value. Checks
// only the nesting and the strings; the decoder checks the rest.
std::optional<std::size_t> endOfFirstJsonValue(std::string_view text);

bool isJsonWhiteSpace(std::string_view text);

// Decodes the first JSON value of a body, as a streaming decoder does:
// whatever follows it is not looked at.
template <class T>
Result<T> decodeFirstJson(std::string_view body) {
    auto end = endOfFirstJsonValue(body);
    if (!end) return failure("unexpected EOF");
    return json::decode<T>(body.substr(0, *end));
}

// The checks that come before decoding: the exact content type and the
// body's size. Then splits the body into its first value and the rest.
struct JsonBodyParts {
    std::string_view value;
    std::string_view rest;
};
Result<JsonBodyParts> splitJsonBody(const Request& request);

template <class T>
Result<void> readJSON(const Request& request, T& target) {
    auto parts = TRY(splitJsonBody(request));
    auto decoded = json::decode<T>(parts.value, {.refuseUnknown = true});
    if (!decoded) return failure(std::string(badBodyText));
    if (!isJsonWhiteSpace(parts.rest)) return failure(std::string(trailingDataText));
    target = std::move(*decoded);
    return {};
}

// Sets the JSON content type and "no-store", the status, and the body.
void writeJSONText(Response& response, int status, std::string text);
void writeJSONShared(Response& response, int status, SharedBytes text);

// {"error": text}
void writeJSONError(Response& response, int status, std::string_view text);

// A value that cannot be written (a NaN, say) is our fault, not the
// caller's: it is answered 500 with the writer's text, never as an empty
// success.
template <class T>
void writeJSON(Response& response, int status, const T& value) {
    auto text = json::encode(value);
    if (!text) return writeJSONError(response, 500, text.error().text());
    text->push_back('\n');
    writeJSONText(response, status, std::move(*text));
}

}  // namespace scribolta::net
