#include "base/JsonReader.h"

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace scribolta::json {
namespace detail {

Error readError(simdjson::error_code code) {
    using namespace simdjson;
    switch (code) {
        case EMPTY: return Error("json: testo vuoto");
        case UTF8_ERROR: return Error("json: UTF-8 non valido");
        case NUMBER_ERROR: return Error("json: numero non valido");
        case STRING_ERROR:
        case UNESCAPED_CHARS:
        case UNCLOSED_STRING: return Error("json: stringa non valida");
        case INCORRECT_TYPE: return typeError();
        case CAPACITY: return Error("json: documento troppo grande");
        case DEPTH_ERROR: return Error("json: annidamento troppo profondo");
        default: return Error("json: sintassi non valida");
    }
}

const Error& typeError() {
    static const Error e("json: tipo di valore inatteso");
    return e;
}

namespace {

constexpr int maxDepth = 1024;

// The parts of a number token, checked against JSON's grammar:
// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)? and then only white space.
struct NumberText {
    std::string_view number;  // without the white space after it
    bool integer = false;     // no fraction, no exponent
    bool ok = false;
};

NumberText scanNumber(std::string_view token) {
    NumberText n;
    std::size_t i = 0, size = token.size();
    auto digitsFrom = [&](std::size_t from) {
        while (i < size && isDigit(token[i])) ++i;
        return i > from;
    };
    if (i < size && token[i] == '-') ++i;
    if (i < size && token[i] == '0')
        ++i;
    else if (!digitsFrom(i))
        return n;
    n.integer = true;
    if (i < size && token[i] == '.') {
        ++i;
        if (!digitsFrom(i)) return n;
        n.integer = false;
    }
    if (i < size && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < size && (token[i] == '+' || token[i] == '-')) ++i;
        if (!digitsFrom(i)) return n;
        n.integer = false;
    }
    n.number = token.substr(0, i);
    n.ok = token.find_first_not_of(" \t\n\r", i) == std::string_view::npos;
    return n;
}

// For a number too large or too small for a double: whether it is large.
// Its order of magnitude is that of its first significant digit plus the
// exponent.
bool overflows(std::string_view number) {
    std::size_t i = number.front() == '-';
    long magnitude = 0;
    bool significant = false, fraction = false;
    for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
        char c = number[i];
        if (c == '.') {
            fraction = true;
        } else if (!significant && c == '0') {
            if (fraction) --magnitude;
        } else {
            significant = true;
            if (!fraction) ++magnitude;
        }
    }
    long exponent = 0;
    if (i < number.size()) {
        std::size_t j = i + 1;
        bool negative = number[j] == '-';
        if (number[j] == '+' || number[j] == '-') ++j;
        for (; j < number.size() && exponent < 100000; ++j) exponent = exponent * 10 + (number[j] - '0');
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

}  // namespace

// Numbers are converted by std::from_chars, which rounds exactly; simdjson's
// own conversion of very long decimals is not to be trusted in this version.
Result<double> readNumber(std::string_view token) {
    NumberText n = scanNumber(token);
    if (!n.ok) return failure("json: numero non valido");
    double d = 0;
    auto [end, ec] = std::from_chars(n.number.data(), n.number.data() + n.number.size(), d);
    if (ec == std::errc::result_out_of_range) {
        // Too small rounds to zero; too large is no number.
        if (overflows(n.number)) return failure("json: numero non valido");
        return n.number.front() == '-' ? -0.0 : 0.0;
    }
    if (ec != std::errc() || end != n.number.data() + n.number.size()) return failure("json: numero non valido");
    return d;
}

// Why an integer could not be read. Integer literals beyond both 64-bit
// ranges count as floats, which is how they read as numbers.
Error integerError(od::value& v, bool wantUnsigned) {
    od::json_type type{};
    if (v.type().get(type) || type != od::json_type::number) return Error("json: atteso un numero intero");
    std::string_view token = v.raw_json_token();
    auto number = readNumber(token);
    if (!number) return number.error();
    if (!scanNumber(token).integer) return Error("json: atteso un numero intero");
    double d = *number;
    // In range of the other 64-bit type: a real integer, just out of range.
    bool otherFits = wantUnsigned ? token.front() == '-' && d >= -9223372036854775808.0
                                  : token.front() != '-' && d < 18446744073709551616.0;
    if (otherFits) {
        // The float comparison may round at the very edge: ask the parser.
        std::int64_t s;
        std::uint64_t u;
        otherFits = wantUnsigned ? !v.get_int64().get(s) : !v.get_uint64().get(u);
    }
    return otherFits ? Error("json: numero intero fuori intervallo") : Error("json: atteso un numero intero");
}

}  // namespace detail

Result<void> Value::skipNested(int depth) {
    if (depth >= detail::maxDepth) return failure("json: annidamento troppo profondo");
    auto skipItem = [&](Value item) { return item.skipNested(depth + 1); };
    switch (kind()) {
        case Kind::Array: return forEachElement(skipItem);
        case Kind::Object: return forEachMember([&](std::string_view, Value item) { return skipItem(item); });
        case Kind::Number: {
            auto d = getDouble();
            if (!d) return std::unexpected(d.error());
            return {};
        }
        case Kind::String: {
            auto text = getString();
            if (!text) return std::unexpected(text.error());
            return {};
        }
        case Kind::Bool:
            if (!getBool()) return failure("json: sintassi non valida");
            return {};
        case Kind::Null:  // also what a malformed token reads as
            if (!isNull()) return failure("json: sintassi non valida");
            return {};
    }
    return failure("json: sintassi non valida");
}

Result<std::string_view> Value::rawText() {
    std::string_view text;
    simdjson::error_code err{};
    switch (kind()) {
        case Kind::Array: {
            simdjson::ondemand::array a;
            err = v_.get_array().get(a);
            if (!err) err = a.raw_json().get(text);
            break;
        }
        case Kind::Object: {
            simdjson::ondemand::object o;
            err = v_.get_object().get(o);
            if (!err) err = o.raw_json().get(text);
            break;
        }
        default:
            text = v_.raw_json_token();
            TRY(skip());
            break;
    }
    if (err) return std::unexpected(detail::readError(err));
    // The text runs up to the next token, white space included.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

namespace {

namespace od = simdjson::ondemand;

// The parser kept for the thread: its buffers grow to the largest document
// read and fresh memory for every large document costs more than parsing it.
struct ThreadParser {
    od::parser parser;
    std::vector<char> padded;
    bool busy = false;
};
thread_local ThreadParser threadParser;

// Where the value starts after leading white space; npos for white space only.
std::size_t valueStart(std::string_view text) { return text.find_first_not_of(" \t\n\r"); }

bool isContainer(char first) { return first == '[' || first == '{'; }

Result<void> fail(simdjson::error_code code) { return std::unexpected(detail::readError(code)); }

// Reads the padded text (size bytes followed by the parser's padding).
// `wrapped` says the text is "[" + value + "]": the parser reads only arrays
// and objects as values, so a lone scalar arrives that way.
Result<void> readPadded(od::parser& parser, const char* padded, std::size_t size, std::size_t capacity,
                        bool wrapped, FunctionRef<Result<void>(Value)> f, bool checkFirst) {
    od::document doc;
    if (auto err = parser.iterate(padded, size, capacity).get(doc)) return fail(err);
    if (checkFirst) {
        od::value root;
        if (auto err = doc.get_value().get(root)) return fail(err);
        TRY(Value::root(root).skip());
        if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS) return failure("json: sintassi non valida");
        doc.rewind();
    }
    od::value root;
    if (auto err = doc.get_value().get(root)) return fail(err);
    if (wrapped) {
        od::array a;
        if (auto err = root.get_array().get(a)) return fail(err);
        auto it = a.begin();
        if (it.error()) return fail(it.error());
        // The text may itself close the bracket put before it ("]...").
        if (it == a.end()) return failure("json: sintassi non valida");
        auto element = *it;
        od::value item;
        if (auto err = element.get(item)) return fail(err);
        TRY(f(Value(item)));
        ++it;
        if (!(it == a.end())) return failure("json: sintassi non valida");
    } else {
        TRY(f(Value::root(root)));
    }
    // Only white space may follow the value. A checked text was seen whole
    // already, and its reader may have left parts of it unread.
    if (!checkFirst && doc.current_location().error() != simdjson::OUT_OF_BOUNDS)
        return failure("json: sintassi non valida");
    return {};
}

Result<void> readCopy(od::parser& parser, std::vector<char>& buffer, std::string_view text, bool wrap,
                      FunctionRef<Result<void>(Value)> f, bool checkFirst) {
    std::size_t size = text.size() + (wrap ? 2 : 0);
    if (buffer.size() < size + simdjson::SIMDJSON_PADDING) buffer.resize(size + simdjson::SIMDJSON_PADDING);
    char* out = buffer.data();
    if (wrap) *out++ = '[';
    // An empty view may carry a null pointer, which memcpy must not be given.
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    if (wrap) out[text.size()] = ']';
    std::memset(buffer.data() + size, 0, simdjson::SIMDJSON_PADDING);
    return readPadded(parser, buffer.data(), size, buffer.size(), wrap, f, checkFirst);
}

// Runs read with the thread's parser, or with a parser of its own when the
// thread's is already reading an outer document.
template <class Read>
Result<void> withThreadParser(Read&& read) {
    if (threadParser.busy) {
        od::parser parser;
        std::vector<char> buffer;
        return read(parser, buffer);
    }
    threadParser.busy = true;
    auto r = read(threadParser.parser, threadParser.padded);
    threadParser.busy = false;
    // Large inputs would otherwise keep their buffers for the thread's life.
    if (threadParser.parser.capacity() > (128u << 20)) threadParser.parser = od::parser();
    if (threadParser.padded.size() > (128u << 20)) threadParser.padded = std::vector<char>();
    return r;
}

}  // namespace

Result<void> withParsed(std::string_view text, FunctionRef<Result<void>(Value)> f, bool checkFirst) {
    std::size_t start = valueStart(text);
    if (start == std::string_view::npos) return failure("json: testo vuoto");
    char first = text[start];
    return withThreadParser([&](od::parser& parser, std::vector<char>& buffer) {
        return readCopy(parser, buffer, text, !isContainer(first), f, checkFirst);
    });
}

Result<void> withParsed(const std::string& text, FunctionRef<Result<void>(Value)> f, bool checkFirst) {
    std::size_t start = valueStart(text);
    if (start == std::string_view::npos) return failure("json: testo vuoto");
    char first = text[start];
    bool inPlace = isContainer(first) && text.capacity() - text.size() >= simdjson::SIMDJSON_PADDING;
    return withThreadParser([&](od::parser& parser, std::vector<char>& buffer) {
        if (!inPlace) return readCopy(parser, buffer, text, !isContainer(first), f, checkFirst);
        return readPadded(parser, text.data(), text.size(), text.capacity(), false, f, checkFirst);
    });
}

}  // namespace scribolta::json
