#include "collab/PanelStatus.h"

#include "base/Base64.h"
#include "base/JsonMapping.h"
#include "net/JsonBody.h"

namespace scribolta::collab {

namespace {

constexpr std::string_view opening = "{\"state\":";

// Everything of the object after the state: the object written with an
// empty state, cut after that state's known text.
Result<std::string> encodeTail(const PanelStatus& s) {
    PanelStatus rest = s;
    rest.state = State{};
    auto whole = TRY(json::encode(rest));
    auto emptyState = TRY(json::encode(State{}));
    return whole.substr(opening.size() + emptyState.size());
}

}  // namespace

Result<std::string> encodeStatus(const PanelStatus& status) {
    return json::encode(status);
}

std::vector<std::string_view> EncodedPanelStatus::pieces() const {
    std::vector<std::string_view> out;
    auto statePieces = state_->pieces();
    out.reserve(statePieces.size() + 2);
    out.push_back(opening);
    out.insert(out.end(), statePieces.begin(), statePieces.end());
    out.push_back(tail_);
    return out;
}

std::size_t EncodedPanelStatus::size() const {
    return opening.size() + state_->size() + tail_.size();
}

std::string EncodedPanelStatus::text() const {
    std::string out;
    out.reserve(size());
    for (std::string_view piece : pieces()) out += piece;
    return out;
}

Result<std::shared_ptr<const EncodedPanelStatus>> StatusCache::encoded(const PanelStatus& status) {
    Key key{status.revision, status.state.ID, status.state.Revision, status.pending};
    // Held while encoding: the polls of a new revision wait for one encoding
    // instead of each making its own. This is the cache's own lock, never
    // the panel's.
    std::lock_guard lock(mu_);
    if (encoded_ && key == key_) return encoded_;
    auto fresh = std::make_shared<EncodedPanelStatus>();
    if (encoded_ && encoded_->state_ && key.stateID == key_.stateID &&
        key.stateRevision == key_.stateRevision)
        fresh->state_ = encoded_->state_;
    else
        fresh->state_ = std::make_shared<const EncodedState>(TRY(encodeState(status.state)));
    fresh->tail_ = TRY(encodeTail(status));
    fresh->tail_ += '\n';
    key_ = std::move(key);
    encoded_ = fresh;
    return std::shared_ptr<const EncodedPanelStatus>(std::move(fresh));
}

void writeEncodedStatus(net::Response& response, std::shared_ptr<const EncodedPanelStatus> status) {
    net::SharedBytes body{status, {}};
    for (std::string_view piece : status->pieces()) body.pieces.push_back(asBytes(piece));
    net::writeJSONShared(response, 200, std::move(body));
}

}  // namespace scribolta::collab
