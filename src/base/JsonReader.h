#pragma once
// A strict JSON reader on simdjson's On-Demand parser: exactly one value with
// only white space around it, valid UTF-8, exact 64-bit integer ranges and
// exact float64 parsing. Values are read in document order, each once, and
// straight into the caller's records: no tree is built, which is what keeps
// large documents (sessions of hundreds of thousands of points) fast.

#include <simdjson.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/Error.h"
#include "base/JsonNumber.h"

namespace scribolta::json {

enum class Kind { Null, Bool, Number, String, Array, Object };

// A non-owning callable reference, for callbacks that run once per document.
template <class Sig>
class FunctionRef;
template <class R, class... A>
class FunctionRef<R(A...)> {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef>)
    FunctionRef(F&& f) : obj_(const_cast<void*>(static_cast<const void*>(&f))) {
        call_ = [](void* o, A... a) -> R { return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<A>(a)...); };
    }
    R operator()(A... a) const { return call_(obj_, std::forward<A>(a)...); }

private:
    void* obj_;
    R (*call_)(void*, A...);
};

namespace detail {
namespace od = simdjson::ondemand;

Error readError(simdjson::error_code code);
const Error& typeError();
Error integerError(od::value& v, bool wantUnsigned);
// Reads a number token (followed by nothing but white space) exactly.
Result<double> readNumber(std::string_view token);
}  // namespace detail

// A value inside the text being read. It is read forward only: each value is
// read once, by one of the getters or by iterating it; a getter that fails
// because of the value's type leaves it unread, so another may be tried.
class Value {
public:
    explicit Value(simdjson::ondemand::value v) : v_(v) {}
    // The document's own array or object. The parser's scalar readers must
    // not be used on it, so they are answered here.
    static Value root(simdjson::ondemand::value v) {
        Value r(v);
        r.root_ = true;
        return r;
    }

    Kind kind() {
        using T = simdjson::ondemand::json_type;
        T t{};
        if (v_.type().get(t)) return Kind::Null;  // a broken token: the getters report it
        switch (t) {
            case T::null: return Kind::Null;
            case T::boolean: return Kind::Bool;
            case T::number: return Kind::Number;
            case T::string: return Kind::String;
            case T::array: return Kind::Array;
            case T::object: return Kind::Object;
        }
        return Kind::Null;
    }

    // True, and the value read, when it is null.
    bool isNull() {
        if (root_) return false;
        bool null = false;
        return !v_.is_null().get(null) && null;
    }

    Result<bool> getBool() {
        bool b;
        if (root_) return std::unexpected(detail::typeError());
        if (auto err = v_.get_bool().get(b)) return std::unexpected(detail::readError(err));
        return b;
    }

    Result<std::int64_t> getInt64() {  // integer literals in range only
        std::int64_t x;
        if (root_) return failure("json: atteso un numero intero");
        if (v_.get_int64().get(x)) return std::unexpected(detail::integerError(v_, false));
        return x;
    }

    Result<std::uint64_t> getUint64() {  // integer literals in range only
        std::uint64_t x;
        if (root_) return failure("json: atteso un numero intero");
        if (v_.get_uint64().get(x)) return std::unexpected(detail::integerError(v_, true));
        return x;
    }

    [[gnu::always_inline]] Result<double> getDouble() {  // any number
        // Numbers are read from their text here: the common plain decimals
        // inline, the rest out of line. A value read this way is stepped over
        // by the array or object around it (a lone number is read inside
        // brackets, so there always is one).
        std::string_view token = v_.raw_json_token();
        double d;
        if (parsePlainDecimal(token.data(), d)) return d;
        if (!token.empty() && (token.front() == '-' || detail::isDigit(token.front())))
            return detail::readNumber(token);
        return std::unexpected(detail::typeError());
    }

    Result<std::string_view> getString() {
        std::string_view s;
        if (root_) return std::unexpected(detail::typeError());
        if (auto err = v_.get_string().get(s)) return std::unexpected(detail::readError(err));
        return s;
    }

    // Calls f(Value) for each element in order; stops at the first error.
    template <class F>
    Result<void> forEachElement(F&& f) {
        simdjson::ondemand::array a;
        if (auto err = v_.get_array().get(a)) return std::unexpected(detail::readError(err));
        // The results are taken apart by hand: get() would first clear a
        // default-made value, which costs as much as reading a small one.
        for (auto element : a) {
            if (auto err = element.error()) return std::unexpected(detail::readError(err));
            TRY(f(Value(std::move(element).value_unsafe())));
        }
        return {};
    }

    // Calls f(std::string_view name, Value) for each member in order.
    template <class F>
    Result<void> forEachMember(F&& f) {
        simdjson::ondemand::object o;
        if (auto err = v_.get_object().get(o)) return std::unexpected(detail::readError(err));
        for (auto member : o) {
            if (auto err = member.error()) return std::unexpected(detail::readError(err));
            simdjson::ondemand::field&& field = std::move(member).value_unsafe();
            // Names are nearly always plain: those are used as they stand in
            // the text, the others unescaped by the parser.
            const char* name = field.key().raw();
            const char* end = name;
            while (*end != '"' && *end != '\\') ++end;
            std::string_view key(name, static_cast<std::size_t>(end - name));
            if (*end == '\\') {
                if (auto err = field.unescaped_key().get(key)) return std::unexpected(detail::readError(err));
            }
            TRY(f(key, Value(field.value())));
        }
        return {};
    }

    // Reads a value nobody maps to its end, checking it as strictly as the
    // values that are mapped.
    Result<void> skip() { return skipNested(0); }

    // Reads the value through and gives its text as it stands in the
    // document. Objects and arrays are checked here only for their nesting
    // and strings: whoever uses the text decodes it.
    Result<std::string_view> rawText();

  private:
    Result<void> skipNested(int depth);

    simdjson::ondemand::value v_;
    bool root_ = false;
};

// Parses text and hands its root to f, which reads it; afterwards only white
// space may follow. With checkFirst the whole text is checked before f sees
// it, for readers that skip parts they cannot use.
Result<void> withParsed(std::string_view text, FunctionRef<Result<void>(Value)> f, bool checkFirst = false);
// The same for text held in a string: when the string's spare capacity holds
// the parser's padding, the text is parsed where it is, without a copy.
Result<void> withParsed(const std::string& text, FunctionRef<Result<void>(Value)> f, bool checkFirst = false);

}  // namespace scribolta::json
