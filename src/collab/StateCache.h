#pragma once
// The answer to a poll of the shared state, encoded once per Revision and
// shared by every answer of that revision.

#include <cstdint>
#include <memory>
#include <mutex>

#include "base/Error.h"
#include "collab/Records.h"

namespace scribolta::collab {

class StateCache {
  public:
    // The encoding of view, or of a newer state when one is already held: a
    // poll that took its view before another poll's newer one may answer
    // with the newer state, but never puts the older one back in its place.
    Result<std::shared_ptr<const EncodedState>> encoded(const State& view);

  private:
    std::mutex mu_;
    std::uint64_t revision_ = 0;
    std::shared_ptr<const EncodedState> encoded_;
};

}  // namespace scribolta::collab
