#pragma once
// A JSON writer whose output matches Go's encoding/json byte for byte, since
// the wire formats and the stored files were defined by that encoder:
// <, >, & and U+2028/U+2029 escaped, invalid UTF-8 written as U+FFFD, floats
// in the shortest form that reads back, NaN and infinities refused.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"

namespace scribolta::json {

enum class Style { Compact, Indented };

// Appends s as a quoted JSON string.
void appendString(std::string& out, std::string_view s);
// Appends a float64 as Go writes it; returns false (appending nothing) for
// NaN and infinities.
bool appendNumber(std::string& out, double v);
void appendInt(std::string& out, std::int64_t v);
void appendUint(std::string& out, std::uint64_t v);

class Writer {
public:
    explicit Writer(Style style = Style::Compact) : style_(style) {}
    void reserve(std::size_t bytes) { out_.reserve(bytes); }

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);

    void string(std::string_view s);
    void boolean(bool b);
    void null();
    void integer(std::int64_t v);
    void unsignedInteger(std::uint64_t v);
    void number(double v);  // NaN or infinity: the writer fails
    void bytes(std::span<const std::uint8_t> data);  // standard padded base64
    void raw(std::string_view encodedValue);  // an already encoded value

    // The text, or the first failure (a NaN or an infinity).
    Result<std::string> finish() &&;
    bool failed() const { return !error_.empty(); }
    void fail(std::string text) {
        if (error_.empty()) error_ = std::move(text);
    }

private:
    void beforeValue();
    void newline();
    void close(char bracket);

    std::string out_;
    Style style_;
    std::vector<bool> hasItems_;  // one entry per open container
    bool afterKey_ = false;
    std::string error_;
};

}  // namespace scribolta::json
