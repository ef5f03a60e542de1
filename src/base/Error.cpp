/*
 * Wraps a sentence and its kind into the unexpected value a failing Result returns.
 */
#include "base/Error.h"

namespace scribolta {

std::unexpected<Error> failure(std::string text, ErrorKind kind) {
    return std::unexpected(Error(std::move(text), kind));
}

}  // namespace scribolta
