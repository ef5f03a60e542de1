#pragma once
// Fetches a presenter's certificate from a typed address when discovery
// does not find it. Proves nothing about who answers: people compare the
// pin's first 12 characters before connecting.

#include <string_view>

#include "base/Error.h"
#include "collab/Records.h"

namespace scribolta::collab {

Result<HostInfo> Probe(std::string_view address);

}  // namespace scribolta::collab
