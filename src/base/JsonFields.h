#pragma once
// The field lists of records, apart from the reading and writing that use
// them (base/JsonMapping.h), so that a record's header does not bring in the
// parser. A record lists its members once,
//
//   static constexpr auto jsonFields() {
//       return std::tuple{json::field("Tool", &Stroke::Tool),
//                         json::field("Mask", &Stroke::Mask, json::OmitEmpty)};
//   }
//
// and encode/decode use that list for both directions. Other types get a
// Codec specialisation with write(Writer&, const T&), read(Value, T&,
// const ReadOptions&) and isEmpty(const T&); a header declares it and its
// source file, which includes base/JsonMapping.h, defines it.

#include <string_view>

namespace scribolta::json {

enum FieldFlags : unsigned {
    NoFlags = 0,
    OmitEmpty = 1,    // left out when false, 0, "" or an empty list, map or optional
    NullIfEmpty = 2,  // an empty list is written as null
};

template <class T, class M>
struct Field {
    std::string_view name;
    M T::*member;
    unsigned flags;
    bool plainName;  // written as it stands, without escapes
};

// Whether a member name is written without escapes: printable ASCII other
// than the characters the writer escapes.
constexpr bool isPlainName(std::string_view name) {
    for (char c : name)
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&')
            return false;
    return true;
}

template <class T, class M>
constexpr Field<T, M> field(std::string_view name, M T::*member, unsigned flags = NoFlags) {
    return {name, member, flags, isPlainName(name)};
}

struct ReadOptions {
    bool refuseUnknown = false;  // a member no record lists is an error
    // A member whose value has the wrong type is skipped and the others
    // still apply (settings files written by hand or by older versions).
    bool skipWrongTypes = false;
};

class Writer;
class Value;

template <class T, class Enable = void>
struct Codec;

}  // namespace scribolta::json
