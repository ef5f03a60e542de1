/*
 * Shared helpers for the JSON APIs: a white-space test, a scan that finds where the first JSON
 * value of a text ends, the request check that splits a body into that value and what follows it,
 * and the writers that fill a Response with a JSON body and its headers. readJSON and
 * decodeFirstJson in the header build on the scan; writeJSON and writeJSONError both end in
 * writeJSONText.
 */
#include "net/JsonBody.h"

#include "base/JsonWriter.h"

namespace scribolta::net {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

bool isJsonWhiteSpace(std::string_view text) {
    for (char c : text)
        if (!isSpace(c)) return false;
    return true;
}

std::optional<std::size_t> endOfFirstJsonValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    // Empty text, or text of white space only, holds no value.
    if (i == text.size()) return std::nullopt;
    char first = text[i];
    // A scalar ends at its first delimiter, so "12,3" gives 2 and "true]" gives 4; whether the
    // token is a valid number or literal is left to the decoder.
    if (first != '{' && first != '[' && first != '"') {
        // A number or a literal runs to the next delimiter.
        while (i < text.size() && !isSpace(text[i]) && text[i] != '{' && text[i] != '[' &&
               text[i] != '"' && text[i] != ',' && text[i] != ']' && text[i] != '}' &&
               text[i] != ':')
            ++i;
        return i;
    }
    // Depth counts brackets opened outside strings, so in {"a":"}"} the brace inside the string is
    // skipped and the scan returns 9.
    std::size_t depth = 0;
    bool inString = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skipping the escaped byte keeps \" from closing the string.
                ++i;
            } else if (c == '"') {
                inString = false;
                if (depth == 0) return i + 1;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) return std::nullopt;
            if (--depth == 0) return i + 1;
        }
    }
    // The text ended inside a string or before every bracket was closed.
    return std::nullopt;
}

Result<JsonBodyParts> splitJsonBody(const Request& request) {
    // The comparison is exact, so a type with parameters such as a charset is refused.
    if (request.headers.get("Content-Type") != "application/json")
        return failure(std::string(badContentTypeText));
    if (request.bodyTooLarge || request.body.size() > maxJsonBodyBytes)
        return failure(std::string(badBodyText));
    std::string_view body = request.body;
    auto end = endOfFirstJsonValue(body);
    if (!end) return failure(std::string(badBodyText));
    // Both views point into request.body and stay valid only while the request does.
    return JsonBodyParts{body.substr(0, *end), body.substr(*end)};
}

void writeJSONText(Response& response, int status, std::string text) {
    response.status = status;
    response.headers.set("Content-Type", "application/json; charset=utf-8");
    response.headers.set("Cache-Control", "no-store");
    response.body = std::move(text);
    // No shared or file body from an earlier write stays beside the new text.
    response.shared.reset();
    response.file.reset();
}

void writeJSONShared(Response& response, int status, SharedBytes text) {
    // Status and headers are set first with empty text, because writeJSONText clears shared, which
    // is set after it.
    writeJSONText(response, status, {});
    response.shared = std::move(text);
}

void writeJSONError(Response& response, int status, std::string_view text) {
    std::string body = "{\"error\":";
    json::appendString(body, text);
    body += "}\n";
    writeJSONText(response, status, std::move(body));
}

}  // namespace scribolta::net
