#include "base/JsonReader.h"

#include <simdjson.h>

#include <cstring>
#include <string>
#include <vector>

namespace scribolta::json {
namespace {

static_assert(sizeof(simdjson::dom::element) == sizeof(Value::Handle));
static_assert(std::is_trivially_copyable_v<simdjson::dom::element>);

Value wrap(const simdjson::dom::element& e) {
    Value::Handle h;
    std::memcpy(h.bytes, &e, sizeof e);
    return Value(h);
}

simdjson::dom::element unwrap(const Value::Handle& h) {
    simdjson::dom::element e;
    std::memcpy(static_cast<void*>(&e), h.bytes, sizeof e);
    return e;
}

Error parseError(simdjson::error_code code) {
    using namespace simdjson;
    switch (code) {
        case EMPTY: return Error("json: testo vuoto");
        case UTF8_ERROR: return Error("json: UTF-8 non valido");
        case NUMBER_ERROR: return Error("json: numero non valido");
        case STRING_ERROR:
        case UNESCAPED_CHARS: return Error("json: stringa non valida");
        case CAPACITY: return Error("json: documento troppo grande");
        case DEPTH_ERROR: return Error("json: annidamento troppo profondo");
        default: return Error("json: sintassi non valida");
    }
}

const Error& typeError() {
    static const Error e("json: tipo di valore inatteso");
    return e;
}

}  // namespace

#define HANDLE_ (unwrap(handle_))

Kind Value::kind() const {
    using T = simdjson::dom::element_type;
    switch (HANDLE_.type()) {
        case T::NULL_VALUE: return Kind::Null;
        case T::BOOL: return Kind::Bool;
        case T::INT64: return Kind::Int64;
        case T::UINT64: return Kind::Uint64;
        case T::DOUBLE: return Kind::Double;
        case T::STRING: return Kind::String;
        case T::ARRAY: return Kind::Array;
        case T::OBJECT: return Kind::Object;
    }
    return Kind::Null;
}

Result<bool> Value::getBool() const {
    bool b;
    if (HANDLE_.get_bool().get(b)) return std::unexpected(typeError());
    return b;
}

Result<std::int64_t> Value::getInt64() const {
    auto e = HANDLE_;
    if (!e.is_int64() && !e.is_uint64()) return failure("json: atteso un numero intero");
    std::int64_t v;
    if (e.get_int64().get(v)) return failure("json: numero intero fuori intervallo");
    return v;
}

Result<std::uint64_t> Value::getUint64() const {
    auto e = HANDLE_;
    if (!e.is_int64() && !e.is_uint64()) return failure("json: atteso un numero intero");
    std::uint64_t v;
    if (e.get_uint64().get(v)) return failure("json: numero intero fuori intervallo");
    return v;
}

Result<double> Value::getDouble() const {
    double v;
    if (HANDLE_.get_double().get(v)) return std::unexpected(typeError());
    return v;
}

Result<std::string_view> Value::getString() const {
    std::string_view s;
    if (HANDLE_.get_string().get(s)) return std::unexpected(typeError());
    return s;
}

Result<void> Value::forEachElement(FunctionRef<Result<void>(Value)> f) const {
    simdjson::dom::array a;
    if (HANDLE_.get_array().get(a)) return std::unexpected(typeError());
    for (simdjson::dom::element e : a) TRY(f(wrap(e)));
    return {};
}

Result<void> Value::forEachMember(FunctionRef<Result<void>(std::string_view, Value)> f) const {
    simdjson::dom::object o;
    if (HANDLE_.get_object().get(o)) return std::unexpected(typeError());
    for (auto field : o) TRY(f(field.key, wrap(field.value)));
    return {};
}

Result<std::size_t> Value::arraySize() const {
    simdjson::dom::array a;
    if (HANDLE_.get_array().get(a)) return std::unexpected(typeError());
    return a.size();
}

#undef HANDLE_

struct Document::Impl {
    simdjson::dom::parser parser;
};

Document::Document(std::unique_ptr<Impl> impl, Value root) : impl_(std::move(impl)), root_(root) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

namespace {

// Integer literals beyond the 64-bit ranges are numbers all the same (the
// writer itself writes floats from 2^64 up to 1e21 that way), but the parser
// refuses them: given a ".0" they read as the nearest float64, exactly as an
// integer literal would. Returns the text unchanged when there is none.
bool fitsIn64Bits(std::string_view literal, std::size_t digits) {
    bool negative = literal.front() == '-';
    std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
    std::string_view magnitude = literal.substr(negative ? 1 : 0);
    if (digits != limit.size()) return digits < limit.size();
    return magnitude <= limit;
}

std::string widenBigIntegers(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    bool inString = false;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < text.size()) out += text[++i];
            else if (c == '"') inString = false;
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
            out += c;
            ++i;
            continue;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t start = i;
            if (text[i] == '-') ++i;
            std::size_t digits = 0;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
            bool fraction = i < text.size() && (text[i] == '.' || text[i] == 'e' || text[i] == 'E');
            auto literal = text.substr(start, i - start);
            out.append(literal);
            if (!fraction && !fitsIn64Bits(literal, digits)) out += ".0";
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace

Result<Document> parse(std::string_view text) {
    auto impl = std::make_unique<Document::Impl>();
    simdjson::dom::element root;
    // The parser copies the text into its own padded buffer.
    auto err = impl->parser.parse(text.data(), text.size(), true).get(root);
    if (err == simdjson::NUMBER_ERROR) {
        std::string widened = widenBigIntegers(text);
        if (widened.size() != text.size()) err = impl->parser.parse(widened.data(), widened.size(), true).get(root);
    }
    if (err) return std::unexpected(parseError(err));
    return Document(std::move(impl), wrap(root));
}

namespace {

thread_local simdjson::dom::parser threadParser;
thread_local int threadParserDepth = 0;

// Parses with the thread's parser; `padded` points at the text followed by at
// least the parser's padding of readable bytes.
Result<void> parseInPlace(const char* padded, std::size_t size, std::string_view text,
                          FunctionRef<Result<void>(Value)> f) {
    simdjson::dom::element root;
    if (auto err = threadParser.parse(padded, size, false).get(root)) {
        if (err != simdjson::NUMBER_ERROR) return std::unexpected(parseError(err));
        auto doc = TRY(parse(text));  // the slow path for very large integers
        return f(doc.root());
    }
    ++threadParserDepth;
    auto r = f(wrap(root));
    --threadParserDepth;
    // Large inputs would otherwise keep their buffers for the thread's life.
    if (threadParser.capacity() > (64u << 20)) threadParser = simdjson::dom::parser();
    return r;
}

}  // namespace

Result<void> withParsed(const std::string& text, FunctionRef<Result<void>(Value)> f) {
    if (threadParserDepth > 0 || text.capacity() - text.size() < simdjson::SIMDJSON_PADDING)
        return withParsed(std::string_view(text), f);
    return parseInPlace(text.data(), text.size(), text, f);
}

Result<void> withParsed(std::string_view text, FunctionRef<Result<void>(Value)> f) {
    thread_local std::vector<char> padded;
    // A nested call would overwrite the document the outer call still reads.
    if (threadParserDepth > 0) {
        auto doc = TRY(parse(text));
        return f(doc.root());
    }
    // The text is copied into a padded buffer kept for the thread: fresh
    // memory for every large document costs more than parsing it.
    if (padded.size() < text.size() + simdjson::SIMDJSON_PADDING) padded.resize(text.size() + simdjson::SIMDJSON_PADDING);
    // An empty view may carry a null pointer, which memcpy must not be given.
    if (!text.empty()) std::memcpy(padded.data(), text.data(), text.size());
    std::memset(padded.data() + text.size(), 0, simdjson::SIMDJSON_PADDING);
    auto r = parseInPlace(padded.data(), text.size(), text, f);
    if (padded.size() > (64u << 20)) padded = std::vector<char>();
    return r;
}

}  // namespace scribolta::json
