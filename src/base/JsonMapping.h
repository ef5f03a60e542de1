#pragma once
// Typed mapping between records and JSON, on the field lists of
// base/JsonFields.h. Members are written in the listed order. On reading,
// names match exactly, else without regard to ASCII case; a later duplicate
// wins; null leaves a value as it is and empties lists and optionals.

#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/Base64.h"
#include "base/JsonFields.h"
#include "base/JsonReader.h"
#include "base/JsonWriter.h"

namespace scribolta::json {

template <class T>
concept Record = requires { T::jsonFields(); };

// ---- scalars ----

template <>
struct Codec<bool> {
    static void write(Writer& w, bool v) { w.boolean(v); }
    static Result<void> read(Value v, bool& out, const ReadOptions&) {
        auto r = v.getBool();
        if (r) out = *r;
        return r || v.isNull() ? Result<void>{} : std::unexpected(r.error());
    }
    static bool isEmpty(bool v) { return !v; }
};

template <std::integral T>
    requires(!std::is_same_v<T, bool>)
struct Codec<T> {
    static void write(Writer& w, T v) {
        if constexpr (std::is_signed_v<T>)
            w.integer(v);
        else
            w.unsignedInteger(v);
    }
    static Result<void> read(Value v, T& out, const ReadOptions&) {
        if (v.isNull()) return {};
        if constexpr (std::is_signed_v<T>) {
            auto x = TRY(v.getInt64());
            if (x < std::numeric_limits<T>::min() || x > std::numeric_limits<T>::max())
                return failure("json: numero intero fuori intervallo");
            out = static_cast<T>(x);
        } else {
            auto x = TRY(v.getUint64());
            if (x > std::numeric_limits<T>::max()) return failure("json: numero intero fuori intervallo");
            out = static_cast<T>(x);
        }
        return {};
    }
    static bool isEmpty(T v) { return v == 0; }
};

template <>
struct Codec<double> {
    static void write(Writer& w, double v) { w.number(v); }
    [[gnu::always_inline]] static Result<void> read(Value v, double& out, const ReadOptions&) {
        // Null is rare: look for it only when the value is not a number.
        auto r = v.getDouble();
        if (r) out = *r;
        return r || v.isNull() ? Result<void>{} : std::unexpected(r.error());
    }
    static bool isEmpty(double v) { return v == 0; }
};

template <>
struct Codec<std::string> {
    static void write(Writer& w, const std::string& v) { w.string(v); }
    static Result<void> read(Value v, std::string& out, const ReadOptions&) {
        auto r = v.getString();
        if (r) out = *r;
        return r || v.isNull() ? Result<void>{} : std::unexpected(r.error());
    }
    static bool isEmpty(const std::string& v) { return v.empty(); }
};

// Byte arrays are written as standard padded base64.
template <>
struct Codec<Bytes> {
    static void write(Writer& w, const Bytes& v) { w.bytes(v); }
    static Result<void> read(Value v, Bytes& out, const ReadOptions&) {
        if (v.isNull()) {
            out.clear();
            return {};
        }
        auto text = TRY(v.getString());
        out = TRY(base64Decode(text));
        return {};
    }
    static bool isEmpty(const Bytes& v) { return v.empty(); }
};

// ---- containers ----

template <class T>
struct Codec<std::vector<T>, std::enable_if_t<!std::is_same_v<T, std::uint8_t>>> {
    static void write(Writer& w, const std::vector<T>& v) {
        w.beginArray();
        for (const auto& item : v) Codec<T>::write(w, item);
        w.endArray();
    }
    static Result<void> read(Value v, std::vector<T>& out, const ReadOptions& opt) {
        out.clear();
        if (v.isNull()) return {};
        return v.forEachElement([&](Value item) -> Result<void> {
            T& slot = out.emplace_back();
            return Codec<T>::read(item, slot, opt);
        });
    }
    static bool isEmpty(const std::vector<T>& v) { return v.empty(); }
};

template <class T>
struct Codec<std::optional<T>> {
    static void write(Writer& w, const std::optional<T>& v) {
        if (v)
            Codec<T>::write(w, *v);
        else
            w.null();
    }
    static Result<void> read(Value v, std::optional<T>& out, const ReadOptions& opt) {
        if (v.isNull()) {
            out.reset();
            return {};
        }
        T value{};
        TRY(Codec<T>::read(v, value, opt));
        out = std::move(value);
        return {};
    }
    static bool isEmpty(const std::optional<T>& v) { return !v.has_value(); }
};

// Maps are written with their keys sorted by bytes, as std::map keeps them.
// A map type with a codec of its own can reuse this one's parts.
template <class T>
struct MapCodec {
    using Map = std::map<std::string, T>;
    static void write(Writer& w, const Map& m) { writeRange(w, m.begin(), m.end()); }
    // The members from `first` up to `last`, as an object of their own.
    static void writeRange(Writer& w, typename Map::const_iterator first,
                           typename Map::const_iterator last) {
        w.beginObject();
        writeMembers(w, first, last);
        w.endObject();
    }
    // The members from `first` up to `last`, into an object already open.
    static void writeMembers(Writer& w, typename Map::const_iterator first,
                             typename Map::const_iterator last) {
        for (; first != last; ++first) {
            w.key(first->first);
            Codec<T>::write(w, first->second);
        }
    }
    static Result<void> read(Value v, std::map<std::string, T>& out, const ReadOptions& opt) {
        out.clear();
        if (v.isNull()) return {};
        return v.forEachMember([&](std::string_view k, Value item) -> Result<void> {
            T value{};
            TRY(Codec<T>::read(item, value, opt));
            out.insert_or_assign(std::string(k), std::move(value));
            return {};
        });
    }
    static bool isEmpty(const std::map<std::string, T>& m) { return m.empty(); }
};

template <class T>
struct Codec<std::map<std::string, T>> : MapCodec<T> {};

// ---- records ----

namespace detail {

inline bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

template <class F, class M>
void writeField(Writer& w, const F& f, const M& value) {
    if ((f.flags & OmitEmpty) && Codec<M>::isEmpty(value)) return;
    if (f.plainName)
        w.plainKey(f.name);
    else
        w.key(f.name);
    if constexpr (requires { value.empty(); }) {
        if ((f.flags & NullIfEmpty) && value.empty()) {
            w.null();
            return;
        }
    }
    Codec<M>::write(w, value);
}

template <class F>
struct FieldMember;
template <class T, class M>
struct FieldMember<Field<T, M>> {
    using type = M;
};

// Records of plain-named numbers only, such as points, are written in one
// step when compact.
template <class T>
constexpr bool numbersOnly() {
    return std::apply(
        [](const auto&... f) {
            return sizeof...(f) > 0 &&
                   ((std::is_same_v<typename FieldMember<std::remove_cvref_t<decltype(f)>>::type, double> &&
                     f.flags == NoFlags && f.plainName) &&
                    ...);
        },
        T::jsonFields());
}

}  // namespace detail

template <Record T>
struct Codec<T> {
    static void write(Writer& w, const T& record) {
        if constexpr (detail::numbersOnly<T>()) {
            if (w.compact()) {
                static constexpr auto fields = T::jsonFields();
                std::apply(
                    [&](const auto&... f) { w.numberObject(std::array{f.name...}, std::array{record.*(f.member)...}); },
                    fields);
                return;
            }
        }
        w.beginObject();
        std::apply([&](const auto&... f) { (detail::writeField(w, f, record.*(f.member)), ...); }, T::jsonFields());
        w.endObject();
    }

    static Result<void> read(Value v, T& record, const ReadOptions& opt) {
        if (v.isNull()) return {};
        if (v.kind() != Kind::Object) return failure("json: atteso un oggetto");
        static constexpr auto fields = T::jsonFields();
        return v.forEachMember([&](std::string_view key, Value item) -> Result<void> {
            // Exact names first, then without regard to case.
            for (int pass = 0; pass < 2; ++pass) {
                bool matched = false;
                Result<void> result;
                std::apply(
                    [&](const auto&... f) {
                        (void)((!matched && (pass == 0 ? f.name == key : detail::equalsIgnoringAsciiCase(f.name, key)) &&
                                (matched = true, result = readMember(item, record.*(f.member), opt), true)) ||
                               ...);
                    },
                    fields);
                if (matched) return (result || !opt.skipWrongTypes) ? result : Result<void>{};
            }
            if (opt.refuseUnknown) return failure("json: campo sconosciuto \"" + std::string(key) + "\"");
            return item.skip();
        });
    }

    static bool isEmpty(const T&) { return false; }

private:
    template <class M>
    // Inlined so that large documents read their members without a call
    // each: the calls cost more than the reading.
    [[gnu::always_inline]] static Result<void> readMember(Value item, M& member, const ReadOptions& opt) {
        return Codec<M>::read(item, member, opt);
    }
};

// ---- entry points ----

template <class T>
void write(Writer& w, const T& value) {
    Codec<T>::write(w, value);
}

template <class T>
Result<std::string> encode(const T& value, Style style = Style::Compact) {
    // Documents of one type tend to keep their size: start from the last
    // one's, which spares the string's repeated growth on large documents.
    thread_local std::size_t lastSize = 0;
    Writer w(style);
    w.reserve(lastSize + lastSize / 8);
    Codec<T>::write(w, value);
    auto text = std::move(w).finish();
    if (text) lastSize = text->size();
    return text;
}

template <class T>
Result<void> read(Value v, T& out, const ReadOptions& opt = {}) {
    return Codec<T>::read(v, out, opt);
}

// Decodes exactly one JSON value into a T.
// Members skipped for their type are not read through, so with
// skipWrongTypes the whole text is checked first.
template <class T>
Result<T> decode(std::string_view text, const ReadOptions& opt = {}) {
    T out{};
    TRY(withParsed(text, [&](Value root) { return Codec<T>::read(root, out, opt); }, opt.skipWrongTypes));
    return out;
}

// The same for text held in a string, parsed in place when it can be.
template <class T, class S>
    requires std::same_as<S, std::string>
Result<T> decode(const S& text, const ReadOptions& opt = {}) {
    T out{};
    TRY(withParsed(text, [&](Value root) { return Codec<T>::read(root, out, opt); }, opt.skipWrongTypes));
    return out;
}

}  // namespace scribolta::json
