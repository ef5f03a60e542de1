/*
 * Shared helpers for the HTTP message types: header lookup by ASCII-case-insensitive name over a
 * vector of name and value pairs kept in arrival order, the SharedBytes constructors, an owner
 * that closes a descriptor, and the reason phrases of status codes. Headers::set is built from
 * remove then add, so a replaced field moves to the end of the order. SharedBytes::of wraps a
 * string in a shared owner and exposes its bytes as one piece, so the bytes stay valid for as long
 * as any copy of the result lives.
 */
#include "net/Http.h"

#include <unistd.h>

#include <algorithm>

namespace scribolta::net {

// Only ASCII letters are lowered; other bytes, including those above 0x7F, must match exactly.
// std::ranges::equal returns false for views of different length.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

// A linear scan that returns the first match in arrival order, so an absent field and a field with
// an empty value both give an empty view.
std::string_view Headers::get(std::string_view name) const {
    for (const auto& [k, v] : fields_)
        if (equalsIgnoringCase(k, name)) return v;
    return {};
}

std::size_t Headers::count(std::string_view name) const {
    return std::ranges::count_if(fields_,
                                 [&](const auto& f) { return equalsIgnoringCase(f.first, name); });
}

// The new field goes to the end: setting "Date" on [Date, Server] leaves [Server, Date].
void Headers::set(std::string_view name, std::string_view value) {
    remove(name);
    add(name, value);
}

void Headers::add(std::string_view name, std::string_view value) {
    fields_.emplace_back(std::string(name), std::string(value));
}

void Headers::remove(std::string_view name) {
    std::erase_if(fields_, [&](const auto& f) { return equalsIgnoringCase(f.first, name); });
}

// The string is moved into a heap-held shared string, so the span built by the other overload
// points at storage that does not move while owner lives.
SharedBytes SharedBytes::of(std::string text) {
    return of(std::make_shared<const std::string>(std::move(text)));
}

SharedBytes SharedBytes::of(std::shared_ptr<const std::string> text) {
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text->data()),
                                        text->size());
    return {std::move(text), {bytes}};
}

// Adds up the pieces' sizes: pieces of 3 and 5 bytes give 8.
std::size_t SharedBytes::size() const {
    std::size_t n = 0;
    for (auto piece : pieces) n += piece.size();
    return n;
}

// The deleter closes only a non-negative descriptor, so ownDescriptor(-1) just frees the int. The
// descriptor is closed when the last copy of the pointer goes.
std::shared_ptr<const int> ownDescriptor(int fd) {
    return std::shared_ptr<const int>(new int(fd), [](const int* p) {
        if (*p >= 0) ::close(*p);
        delete p;
    });
}

// Codes not listed get "Status", so 418 yields the line "HTTP/1.1 418 Status".
std::string_view statusText(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Request Entity Too Large";
        case 416:
            return "Requested Range Not Satisfiable";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

}  // namespace scribolta::net
