#pragma once
// A session panel beside a relay stand-in: the meeting side of the tests of
// meeting sharing and the linked PC.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PanelFixture.h"
#include "teamsbridge/RelayServer.h"

namespace scribolta::collab::testing {

using namespace std::chrono_literals;

// Polls until the condition holds; false when the limit passed first.
inline bool eventually(const std::function<bool()>& holds, std::chrono::milliseconds limit = 10s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (holds()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return holds();
}

inline std::string relayID(char fill) {
    return "teams-" + std::string(32, fill);
}

// The stored linked PC: what the panel saved, in order (none: deleted).
struct DeviceStore {
    std::mutex mu;
    std::vector<std::optional<teamsbridge::DeviceCredential>> saves;
    std::optional<std::string> failWith;

    void wire(Options& o) {
        o.SaveDevice =
            [this](const std::optional<teamsbridge::DeviceCredential>& c) -> Result<void> {
            std::lock_guard lock(mu);
            if (failWith) return failure(*failWith);
            saves.push_back(c);
            return {};
        };
    }
    std::vector<std::optional<teamsbridge::DeviceCredential>> saved() {
        std::lock_guard lock(mu);
        return saves;
    }
};

struct PanelWithRelay {
    scribolta::testing::RelayServer relay;
    DeviceStore store;
    PanelUnderTest panel;

    explicit PanelWithRelay(Config config = {},
                            std::optional<teamsbridge::DeviceCredential> stored = std::nullopt)
        : panel(std::move(config), [this, stored](Options& o) {
              store.wire(o);
              o.Device = stored;
          }) {}

    std::shared_ptr<Session> session() {
        auto view = panel.app->View();
        return view.host ? view.host->Session : nullptr;
    }
    std::size_t syncCount(const std::string& room) {
        auto r = relay.room(room);
        return r ? r->Syncs.size() : 0;
    }
    // Waits for n more syncs of the room than there are now.
    bool moreSyncs(const std::string& room, std::size_t n) {
        auto from = syncCount(room);
        return eventually([&] { return syncCount(room) >= from + n; });
    }
};

}  // namespace scribolta::collab::testing
