#pragma once
// Errors are values: an Error carries the sentence shown to the user, passed
// on unchanged from where it was made to where it is shown.

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

namespace scribolta {

// What a failure means to a caller that reacts to it in some other way than
// showing its sentence (an HTTP status, a retry). The sentence alone says it
// to the user; code never compares sentences.
enum class ErrorKind : std::uint8_t {
    Refused,  // the request cannot be done as asked
    Stale,    // made against a state that has changed since
};

class [[nodiscard]] Error {
public:
    explicit Error(std::string text, ErrorKind kind = ErrorKind::Refused)
        : text_(std::move(text)), kind_(kind) {}
    const std::string& text() const { return text_; }
    ErrorKind kind() const { return kind_; }
    bool operator==(const Error&) const = default;

private:
    std::string text_;
    ErrorKind kind_;
};

template <class T>
using Result = std::expected<T, Error>;

// Every error is built here, so that one breakpoint catches them all.
std::unexpected<Error> failure(std::string text, ErrorKind kind = ErrorKind::Refused);

}  // namespace scribolta

// TRY(expr): evaluates a Result; on error returns that error from the
// enclosing function, otherwise yields the value (GCC and Clang statement
// expression).
#define TRY(expr)                                                   \
    __extension__({                                                           \
        auto&& tryResult_ = (expr);                                 \
        if (!tryResult_) return std::unexpected(std::move(tryResult_).error()); \
        std::move(tryResult_).value();                              \
    })
