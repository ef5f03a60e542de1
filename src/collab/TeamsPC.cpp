// The PC linked to the meeting app: a device at the relay that polls every
// second and starts a meeting share when somebody in the meeting asks.

#include <algorithm>

#include "collab/TeamsConnection.h"
#include "collab/Waiting.h"
#include "collab/WebApp.h"
#include "teamsbridge/Origin.h"

namespace scribolta::collab {

namespace {

constexpr std::string_view badCredentialText = "Collegamento PC non valido";

// The monitor chosen for meeting shares, else the first one.
std::optional<Screen> teamsScreenOf(const std::vector<Screen>& all, std::string_view chosen) {
    auto found = std::ranges::find(all, chosen, &Screen::ID);
    if (found != all.end()) return *found;
    if (all.empty()) return std::nullopt;
    return all.front();
}

}  // namespace

Result<void> WebApp::LinkTeamsPC(std::string_view server, std::string_view code) {
    auto relay = TRY(teamsbridge::NewClient(server));
    auto deadline = net::Deadline::after(relayCallDeadline);
    auto credential = TRY(relay.ClaimDevice(deadline, code));
    // The relay names the server the device polls: only the one claimed
    // from, so the token never goes anywhere else.
    auto origin = teamsbridge::PublicOrigin(credential.Origin);
    if (!origin || *origin != relay.Origin || !teamsbridge::DeviceClient(credential)) {
        (void)relay.RemoveDevice(deadline, credential);
        return failure(std::string(badCredentialText));
    }
    if (opts.SaveDevice) {
        if (auto stored = opts.SaveDevice(credential); !stored) {
            // A device nobody can reach again would linger at the relay.
            (void)relay.RemoveDevice(deadline, credential);
            return stored;
        }
    }
    stopPC();
    attachPC(std::move(credential));
    return {};
}

void WebApp::attachPC(teamsbridge::DeviceCredential credential) {
    auto self = std::make_shared<pcConnection>();
    self->credential = std::move(credential);
    {
        std::lock_guard lock(mu);
        if (closed) {
            self->cancel.request_stop();
            return;
        }
        device = self;
        touchLocked();
    }
    startTask([this, self, stop = self->cancel.get_token()] { pcLoop(stop, self); });
}

void WebApp::stopPC() {
    std::shared_ptr<pcConnection> linked;
    {
        std::lock_guard lock(mu);
        linked = std::exchange(device, nullptr);
        if (linked) touchLocked();
    }
    if (linked) linked->cancel.request_stop();
}

void WebApp::pcLoop(std::stop_token stop, std::shared_ptr<pcConnection> self) {
    auto relay = teamsbridge::DeviceClient(self->credential);
    if (!relay) return;
    const teamsbridge::DeviceCredential& credential = self->credential;
    do {
        collab::Config now = Config();
        auto screen = teamsScreenOf(screens(), now.TeamsScreen);
        auto polled = relay->PollDevice(net::Deadline{std::nullopt, stop}, credential,
                                        screen ? screen->Name : std::string(), true);
        {
            std::lock_guard lock(mu);
            if (device == self && self->online != polled.has_value()) {
                self->online = polled.has_value();
                touchLocked();
            }
        }
        if (polled && polled->Request && !stop.stop_requested()) {
            std::string name = !now.Name.empty()          ? now.Name
                               : !credential.Name.empty() ? credential.Name
                                                          : std::string(linkedPCFallbackName);
            std::string email = !now.Email.empty()
                                    ? now.Email
                                    : "pc-" + opts.Identity.ID().substr(0, linkedPCIDLength) + "@" +
                                          std::string(linkedPCDomain);
            // Nobody waits for the answer: the panel shows the outcome.
            (void)StartTeams(name, email, credential.Origin, polled->Request->Code,
                             screen ? screen->ID : std::string(), now.AutoClear);
        }
    } while (waitFor(stop, pcPollWait));
}

Result<void> WebApp::UnlinkTeamsPC() {
    std::shared_ptr<pcConnection> linked;
    {
        std::lock_guard lock(mu);
        linked = device;
    }
    if (!linked) return {};
    auto relay = TRY(teamsbridge::DeviceClient(linked->credential));
    // Removed at the relay first: a device the relay still knows stays
    // linked here, so the user can try again.
    TRY(relay.RemoveDevice(net::Deadline::after(deviceRemovalDeadline), linked->credential));
    stopPC();
    if (!opts.SaveDevice) return {};
    return opts.SaveDevice(std::nullopt);
}

Result<void> WebApp::SetTeamsScreen(std::string screen) {
    auto all = screens();
    if (std::ranges::find(all, screen, &Screen::ID) == all.end())
        return failure(std::string(noScreenForTeamsText));
    {
        std::lock_guard lock(mu);
        config.TeamsScreen = std::move(screen);
    }
    return save();
}

DeviceStatus WebApp::PCStatus() const {
    std::lock_guard lock(mu);
    return pcStatusLocked();
}

DeviceStatus WebApp::pcStatusLocked() const {
    if (!device) return {};
    return DeviceStatus{.Linked = true,
                        .Online = device->online,
                        .Ready = false,
                        .Name = device->credential.Name,
                        .Screen = {}};
}

}  // namespace scribolta::collab
