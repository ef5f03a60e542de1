/*
 * Builds and reads the HTTP/1.1 text that the server handles itself: it decodes request targets
 * into a path and a raw query, writes response heads, and makes the fixed answers sent for
 * requests that cannot be read. appendResponseHead copies the handler's headers, dropping those
 * that carry CR, LF or NUL and those that control framing, and then adds Date, Content-Length and
 * Connection itself. Date text is cached per thread.
 */
#include "net/HttpMessage.h"

#include <ctime>
#include <optional>

#include "net/FileAnswer.h"

namespace scribolta::net::detail {

namespace {

// The -1 for a character that is not a hex digit makes percentDecode reject the escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A CR or LF in a name or value would start a new header line or end the head early, so
// appendResponseHead drops such fields.
bool headerValueIsSafe(std::string_view v) {
    return v.find_first_of("\r\n") == std::string_view::npos &&
           v.find('\0') == std::string_view::npos;
}

// appendResponseHead writes these framing headers itself from length and keepAlive, so a handler's
// copies could only conflict and are dropped.
bool isReservedHeader(std::string_view name) {
    return equalsIgnoringCase(name, "Content-Length") || equalsIgnoringCase(name, "Connection") ||
           equalsIgnoringCase(name, "Transfer-Encoding");
}

// The Date header's value, made once per second and thread.
const std::string& currentDate() {
    // Being thread_local, each thread keeps its own copy without locking. time() has a resolution
    // of one second, so the text is reformatted at most once per second per thread.
    thread_local std::time_t madeAt = -1;
    thread_local std::string text;
    std::time_t now = std::time(nullptr);
    if (now != madeAt) {
        text = httpDate(now);
        madeAt = now;
    }
    return text;
}

}  // namespace

// Example: "a%2Fb+c" gives "a/b c" with PlusSign::Space and "a/b+c" with PlusSign::Kept, while
// "%2" or "%zz" give nullopt. Decoded bytes can be anything, including "/" and NUL.
std::optional<std::string> percentDecode(std::string_view s, PlusSign plus) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i] == '+' && plus == PlusSign::Space ? ' ' : s[i];
            continue;
        }
        // Fewer than two characters follow the '%': in "ab%4" the '%' is at index 2, and 2 + 2 >=
        // 4.
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

bool splitTarget(std::string_view target, std::string& path, std::string& query) {
    for (std::string_view scheme : {"http://", "https://"}) {
        if (target.size() > scheme.size() &&
            equalsIgnoringCase(target.substr(0, scheme.size()), scheme)) {
            auto slash = target.find('/', scheme.size());
            target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
            break;
        }
    }
    // After that reduction the target must start with '/', so "*" and "" are rejected.
    if (target.empty() || target.front() != '/') return false;
    auto q = target.find('?');
    // Only the path is decoded, with '+' kept; the query stays raw so it can be decoded later with
    // PlusSign::Space.
    auto decoded = percentDecode(target.substr(0, q), PlusSign::Kept);
    if (!decoded) return false;
    path = std::move(*decoded);
    query = q == std::string_view::npos ? "" : std::string(target.substr(q + 1));
    return true;
}

// 1xx, 204 and 304 answers carry no body, so no Content-Length is written for them.
bool statusHasBody(int status) {
    return !(status < 200 || status == 204 || status == 304);
}

void appendResponseHead(std::string& out, const Response& response, std::uint64_t length,
                        bool keepAlive) {
    out += "HTTP/1.1 ";
    out += std::to_string(response.status);
    out += ' ';
    out += statusText(response.status);
    out += "\r\n";
    for (const auto& [name, value] : response.headers.fields()) {
        if (isReservedHeader(name) || !headerValueIsSafe(name) || !headerValueIsSafe(value))
            continue;
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    // The Date header set by the handler takes precedence, and has() matches it without regard to
    // case.
    if (!response.headers.has("Date")) {
        out += "Date: ";
        out += currentDate();
        out += "\r\n";
    }
    // Content-Length is written even when length is 0, so a client on a kept-alive connection
    // knows where the answer ends.
    if (statusHasBody(response.status)) {
        out += "Content-Length: ";
        out += std::to_string(length);
        out += "\r\n";
    }
    if (!keepAlive) out += "Connection: close\r\n";
    out += "\r\n";
}

// There is no Content-Length, so the answer ends when the connection closes. plainError(400, "bad
// target") has the body "400 bad target".
std::string plainError(int status, std::string_view text) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(statusText(status)) +
                      "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n";
    out += std::to_string(status) + " " + std::string(text);
    return out;
}

}  // namespace scribolta::net::detail
