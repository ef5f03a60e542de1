#pragma once
// A strict JSON reader on simdjson: exactly one value with only white space
// around it, valid UTF-8, exact 64-bit integer ranges and exact float64
// parsing. simdjson itself stays inside this module's sources.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/Error.h"

namespace scribolta::json {

enum class Kind { Null, Bool, Int64, Uint64, Double, String, Array, Object };

// A non-owning callable reference, cheap enough for per-element callbacks.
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

// A value inside a Document; valid while the Document lives.
class Value {
public:
    Kind kind() const;
    bool isNull() const { return kind() == Kind::Null; }

    Result<bool> getBool() const;
    Result<std::int64_t> getInt64() const;    // integer literals in range only
    Result<std::uint64_t> getUint64() const;  // integer literals in range only
    Result<double> getDouble() const;         // any number
    Result<std::string_view> getString() const;

    // Calls f for each element or member in order; stops at the first error.
    Result<void> forEachElement(FunctionRef<Result<void>(Value)> f) const;
    Result<void> forEachMember(FunctionRef<Result<void>(std::string_view, Value)> f) const;
    Result<std::size_t> arraySize() const;

    // Opaque handle on the parser's tape.
    struct Handle {
        alignas(8) unsigned char bytes[16];
    };
    explicit Value(const Handle& h) : handle_(h) {}

private:
    Handle handle_;
};

// One parsed text. The text is copied, so it need not outlive the Document.
class Document {
public:
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();
    Value root() const { return root_; }

private:
    struct Impl;
    Document(std::unique_ptr<Impl> impl, Value root);
    friend Result<Document> parse(std::string_view text);
    std::unique_ptr<Impl> impl_;
    Value root_;
};

Result<Document> parse(std::string_view text);

// Parses with a parser kept per thread and hands the root to f. Faster than
// parse() for one-shot decoding; the Value must not escape f.
Result<void> withParsed(std::string_view text, FunctionRef<Result<void>(Value)> f);
// The same for text held in a string: when the string's spare capacity holds
// the parser's padding, the text is parsed where it is, without a copy.
Result<void> withParsed(const std::string& text, FunctionRef<Result<void>(Value)> f);

}  // namespace scribolta::json
