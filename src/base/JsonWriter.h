#pragma once
// A JSON writer whose output matches Go's encoding/json byte for byte, since
// the wire formats and the stored files were defined by that encoder:
// <, >, & and U+2028/U+2029 escaped, invalid UTF-8 written as U+FFFD, floats
// in the shortest form that reads back, NaN and infinities refused.

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"

namespace scribolta::json {

enum class Style { Compact, Indented };

// Appends s as a quoted JSON string.
void appendString(std::string& out, std::string_view s);
// Appends a float64 in the shortest form that reads back, plain from 1e-6 up
// to 1e21 and with an exponent outside; returns false (appending nothing)
// for NaN and infinities.
bool appendNumber(std::string& out, double v);
// The same into p, which has room for maxNumberText bytes; returns the end,
// or nullptr for NaN and infinities.
constexpr std::size_t maxNumberText = 48;
char* formatNumber(char* p, double v);
void appendInt(std::string& out, std::int64_t v);
void appendUint(std::string& out, std::uint64_t v);

namespace detail {

inline constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Values of at most two decimals below 10^12, as the studio page rounds its
// coordinates, without the search for the shortest digits: when a division
// by 100 gives the value back exactly, the two-decimal text reads back as
// it, and a unit in the last place is far too small there for a shorter
// text to. nullptr for every other value (zero, NaN and infinities too).
inline char* formatHundredths(char* p, double v) {
    const double a = v < 0 ? -v : v;
    if (!(a < 1e12) || v == 0) return nullptr;
    const auto h = static_cast<std::uint64_t>(a * 100 + 0.5);
    if (static_cast<double>(h) / 100 != a) return nullptr;
    if (v < 0) *p++ = '-';
    const auto cents = static_cast<unsigned>(h % 100);
    p = std::to_chars(p, p + 13, h / 100).ptr;
    if (cents) {
        *p++ = '.';
        std::memcpy(p, digitPairs + 2 * cents, 2);
        p += cents % 10 ? 2 : 1;
    }
    return p;
}

// formatNumber's general way, for values formatHundredths declines.
char* formatShortest(char* p, double v);

}  // namespace detail

class Writer {
public:
    explicit Writer(Style style = Style::Compact) : style_(style) {}
    void reserve(std::size_t bytes) { out_.reserve(bytes); }

    // The calls made once per value are inline: on documents of millions of
    // numbers a call each costs as much as writing them.
    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    void key(std::string_view name);
    // A name known to need no escaping (a record's own member names).
    void plainKey(std::string_view name) {
        beforeValue();
        append(name.size() + 4, [&](char* p) {
            *p++ = '"';
            for (char c : name) *p++ = c;
            *p++ = '"';
            *p++ = ':';
            if (style_ == Style::Indented) *p++ = ' ';
            return p;
        });
        afterKey_ = true;
    }

    void string(std::string_view s);
    void boolean(bool b);
    void null();
    void integer(std::int64_t v);
    void unsignedInteger(std::uint64_t v);
    void number(double v) {  // NaN or infinity: the writer fails
        beforeValue();
        bool finite = true;
        append(maxNumberText, [&](char* p) { return numberAt(p, v, finite); });
        if (!finite) failNotFinite();
    }
    // An object of numbers under plain names, in one step: documents of
    // many small points spend more on the calls per value than on digits.
    template <std::size_t N>
    void numberObject(const std::array<std::string_view, N>& names, const std::array<double, N>& values) {
        beforeValue();
        std::size_t most = 2;
        for (auto name : names) most += name.size() + 4 + maxNumberText;
        bool finite = true;
        append(most, [&](char* p) {
            *p++ = '{';
            for (std::size_t i = 0; i < N; ++i) {
                if (i) *p++ = ',';
                *p++ = '"';
                std::memcpy(p, names[i].data(), names[i].size());
                p += names[i].size();
                *p++ = '"';
                *p++ = ':';
                p = numberAt(p, values[i], finite);
            }
            *p++ = '}';
            return p;
        });
        if (!finite) failNotFinite();
    }
    bool compact() const { return style_ == Style::Compact; }
    void bytes(std::span<const std::uint8_t> data);  // standard padded base64
    void raw(std::string_view encodedValue);  // an already encoded value
    // Members already encoded ("a":1,"b":2), added to the open object.
    void rawMembers(std::string_view encodedMembers) {
        if (encodedMembers.empty()) return;
        beforeValue();
        out_ += encodedMembers;
    }

    // The text, or the first failure (a NaN or an infinity).
    Result<std::string> finish() &&;
    bool failed() const { return !error_.empty(); }
    void fail(std::string text) {
        if (error_.empty()) error_ = std::move(text);
    }

private:
    // Writes at most maxBytes through write(char* at) -> end, in place.
    template <class F>
    void append(std::size_t maxBytes, F&& write) {
        const std::size_t size = out_.size();
        out_.resize_and_overwrite(size + maxBytes, [&](char* p, std::size_t) {
            return static_cast<std::size_t>(write(p + size) - p);
        });
    }
    void beforeValue() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (hasItems_.empty()) return;
        if (hasItems_.back()) out_ += ',';
        hasItems_.back() = true;
        if (style_ == Style::Indented) newline();
    }
    void open(char bracket) {
        beforeValue();
        out_ += bracket;
        hasItems_.push_back(false);
    }
    void close(char bracket) {
        bool had = !hasItems_.empty() && hasItems_.back();
        if (!hasItems_.empty()) hasItems_.pop_back();
        if (had && style_ == Style::Indented) newline();
        out_ += bracket;
    }
    void newline();
    static char* numberAt(char* p, double v, bool& finite) {
        if (char* end = detail::formatHundredths(p, v)) return end;
        if (char* end = detail::formatShortest(p, v)) return end;
        finite = false;
        *p = '0';  // keeps the text well formed; finish() reports the failure
        return p + 1;
    }
    void failNotFinite() { fail("json: valore numerico non rappresentabile (NaN o infinito)"); }

    std::string out_;
    Style style_;
    std::vector<unsigned char> hasItems_;  // one entry per open container
    bool afterKey_ = false;
    std::string error_;
};

}  // namespace scribolta::json
