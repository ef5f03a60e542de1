#pragma once
// The number of descriptors the process may open. The usual soft limit of
// 1024 is far below what the servers need when many connections arrive at
// once; the hard limit is what the system allows the user.

#include <cstdint>

namespace scribolta::net {

// Raises the soft limit on open descriptors to the hard one and returns the
// soft limit in force afterwards (0 when it cannot be read).
std::uint64_t raiseDescriptorLimit();

}  // namespace scribolta::net
