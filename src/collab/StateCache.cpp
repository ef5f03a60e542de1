#include "collab/StateCache.h"

namespace scribolta::collab {

Result<std::shared_ptr<const EncodedState>> StateCache::encoded(const State& view) {
    // The lock is held while encoding: the polls that arrive with a new
    // revision wait for one encoding instead of each making its own. It is
    // short, since the marks' points are shared texts written once.
    std::lock_guard lock(mu_);
    if (encoded_ && revision_ >= view.Revision) return encoded_;
    auto fresh = std::make_shared<const EncodedState>(TRY(encodeState(view)));
    revision_ = view.Revision;
    encoded_ = fresh;
    return fresh;
}

}  // namespace scribolta::collab
