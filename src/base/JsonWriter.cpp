#include "base/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/Base64.h"
#include "base/Utf8.h"

namespace scribolta::json {

void appendString(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t start = 0;  // first byte not yet copied
    std::size_t i = 0;
    auto flush = [&](std::size_t upTo) { out.append(s.data() + start, upTo - start); };
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&') {
                ++i;
                continue;
            }
            flush(i);
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
            }
            start = ++i;
            continue;
        }
        auto d = utf8::decode(s, i);
        if (!d.valid) {
            flush(i);
            out += "\\ufffd";
            start = ++i;
            continue;
        }
        if (d.codePoint == 0x2028 || d.codePoint == 0x2029) {
            flush(i);
            out += d.codePoint == 0x2028 ? "\\u2028" : "\\u2029";
            i += d.length;
            start = i;
            continue;
        }
        i += d.length;
    }
    flush(i);
    out += '"';
}

bool appendNumber(std::string& out, double v) {
    if (!std::isfinite(v)) return false;
    // The shortest digits that read back, as d.ddde±XX; then laid out the
    // way Go does: plain decimal from 1e-6 up to 1e21, exponent form outside.
    char buf[64];
    double a = std::fabs(v);
    // Below 2^53 the integer part is exact, so the shortest plain form has
    // the same digits as the shortest exponent form: print it directly.
    if (a < 9007199254740992.0 && (a == 0 || a >= 1e-6)) {
        auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        out.append(buf, res.ptr);
        return true;
    }
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    if (a != 0 && (a < 1e-6 || a >= 1e21)) {
        std::size_t n = sci.size();
        // Go writes "e-7" where printf-style formatting writes "e-07".
        if (n >= 4 && sci[n - 4] == 'e' && sci[n - 3] == '-' && sci[n - 2] == '0') {
            out.append(sci.substr(0, n - 2));
            out += sci[n - 1];
        } else {
            out.append(sci);
        }
        return true;
    }
    bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    auto e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
    if (negative) out += '-';
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
        return true;
    }
    auto intDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
    } else {
        out.append(digits, 0, intDigits);
        out += '.';
        out.append(digits, intDigits);
    }
    return true;
}

void appendInt(std::string& out, std::int64_t v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void appendUint(std::string& out, std::uint64_t v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void Writer::newline() {
    out_ += '\n';
    out_.append(2 * hasItems_.size(), ' ');
}

void Writer::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (hasItems_.empty()) return;
    if (hasItems_.back()) out_ += ',';
    hasItems_.back() = true;
    if (style_ == Style::Indented) newline();
}

void Writer::close(char bracket) {
    bool had = !hasItems_.empty() && hasItems_.back();
    if (!hasItems_.empty()) hasItems_.pop_back();
    if (had && style_ == Style::Indented) newline();
    out_ += bracket;
}

void Writer::beginObject() {
    beforeValue();
    out_ += '{';
    hasItems_.push_back(false);
}

void Writer::endObject() { close('}'); }

void Writer::beginArray() {
    beforeValue();
    out_ += '[';
    hasItems_.push_back(false);
}

void Writer::endArray() { close(']'); }

void Writer::key(std::string_view name) {
    beforeValue();
    appendString(out_, name);
    out_ += style_ == Style::Indented ? ": " : ":";
    afterKey_ = true;
}

void Writer::string(std::string_view s) {
    beforeValue();
    appendString(out_, s);
}

void Writer::boolean(bool b) {
    beforeValue();
    out_ += b ? "true" : "false";
}

void Writer::null() {
    beforeValue();
    out_ += "null";
}

void Writer::integer(std::int64_t v) {
    beforeValue();
    appendInt(out_, v);
}

void Writer::unsignedInteger(std::uint64_t v) {
    beforeValue();
    appendUint(out_, v);
}

void Writer::number(double v) {
    beforeValue();
    if (!appendNumber(out_, v)) {
        out_ += '0';  // keeps the text well formed; finish() reports the failure
        fail("json: valore numerico non rappresentabile (NaN o infinito)");
    }
}

void Writer::bytes(std::span<const std::uint8_t> data) {
    beforeValue();
    out_ += '"';
    base64Append(out_, data);
    out_ += '"';
}

void Writer::raw(std::string_view encodedValue) {
    beforeValue();
    out_ += encodedValue;
}

Result<std::string> Writer::finish() && {
    if (!error_.empty()) return failure(error_);
    return std::move(out_);
}

}  // namespace scribolta::json
