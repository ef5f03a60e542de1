#pragma once

#include <string>
#include <string_view>

#include "base/Error.h"

namespace scribolta::collab {

inline constexpr std::size_t maxEmailBytes = 254;

// The trimmed, lower-cased e-mail address, which must be bare: dot-atom "@"
// dot-atom, with no display name, quotes, angle brackets or comments.
Result<std::string> NormalizeEmail(std::string_view text);

}  // namespace scribolta::collab
