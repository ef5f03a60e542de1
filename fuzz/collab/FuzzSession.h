#pragma once
// One session shared by all inputs of a fuzz run: the presenter and a
// meeting-relay peer, which needs no signed join; and the check of the
// state's answer that every target runs.

#include <memory>

#include "base/JsonMapping.h"
#include "collab/Session.h"

namespace scribolta::collab::fuzz {

inline const std::string peerID = "teams-" + std::string(32, 'f');

inline Session& session() {
    static std::shared_ptr<Session> s = [] {
        Identity owner;
        owner.Name = "Paola";
        owner.Email = "paola@example.com";
        owner.Key = GenerateKey().value();
        auto made =
            NewSession(owner, {}, {}, {.ID = "m", .Name = "m", .Width = 1920, .Height = 1080},
                       std::vector<std::string>{"anna@example.com"}, nullptr)
                .value();
        (void)made->registerTeamsPeer(peerID, "Ospite");
        return made;
    }();
    return *s;
}

// The pieces a poll is answered with must make exactly the writer's text.
inline void checkPollAnswer(const State& state) {
    auto pieces = encodeState(state);
    auto whole = json::encode(state);
    if (pieces.has_value() != whole.has_value() || (pieces && pieces->text() != *whole))
        __builtin_trap();
}

}  // namespace scribolta::collab::fuzz
