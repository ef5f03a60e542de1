#include "base/Error.h"

namespace scribolta {

std::unexpected<Error> failure(std::string text) { return std::unexpected(Error(std::move(text))); }

}  // namespace scribolta
