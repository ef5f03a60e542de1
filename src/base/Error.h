#pragma once
// Errors are values: an Error carries the sentence shown to the user, passed
// on unchanged from where it was made to where it is shown.

#include <expected>
#include <string>
#include <utility>

namespace scribolta {

class [[nodiscard]] Error {
public:
    explicit Error(std::string text) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }
    bool operator==(const Error&) const = default;

private:
    std::string text_;
};

template <class T>
using Result = std::expected<T, Error>;

// Every error is built here, so that one breakpoint catches them all.
std::unexpected<Error> failure(std::string text);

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
