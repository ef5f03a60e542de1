#pragma once
// The desktop's shared view: at start it loads or makes the PC's session key
// and certificate, reads the panel's settings and starts the session panel,
// whose callbacks reach the desktop through the job queue; the people
// button opens the panel in the default browser, already signed in.

#include <memory>
#include <optional>
#include <string>

#include "collab/PanelConfig.h"
#include "collab/WebApp.h"
#include "platform/Ports.h"
#include "sharedview/JobQueue.h"
#include "sharedview/SharedView.h"
#include "sharedview/StudioHooks.h"
#include "studio/AppDesktop.h"

namespace scribolta::sharedview {

inline constexpr std::string_view panelMissingTitle = "Scribolta Beta";
inline constexpr std::string_view panelMissingText = "Gestione sessioni non disponibile.";
inline constexpr std::string_view studioMissingTitle = "ScriboltaBeta";

class DesktopSharedView final : public SharedView {
  public:
    DesktopSharedView(platform::UiLoop& loop, platform::Screens& screens, platform::Shell& shell);
    ~DesktopSharedView() override;

    Result<void> startBeta() override;
    void closeBeta() override;
    Role role() const override { return hosting_ ? Role::Hosting : Role::None; }
    bool panelRunning() const override { return web_ != nullptr; }
    void betaSetTool(ink::Tool tool) override;
    void betaStopHosting() override;
    void openSessionPanel() override;
    void openStudio(StudioPage page) override;
    void rememberLook(Look look) override;
    void attachDesk(SharedDesk& desk) override { desk_ = &desk; }
    // acceptTeamsCopy: a link handed over by another copy of the program (or
    // the one this copy started with), looked at as a job of its own so the
    // sender is not kept waiting.
    void acceptTeamsLink(const std::string& link) override;

    // The ports of the studio's screenshot and clipboard copy; without them
    // the studio offers neither. Lent before startBeta.
    void lendStudioPorts(const StudioPorts& ports) { studioPorts_.emplace(ports); }

    // openBetaManager: the panel's /start address in the default browser.
    void openBetaManager();
    void betaPost(JobQueue::Job job);
    Result<void> betaSync(std::function<Result<void>()> job);
    // The monitors that may be shared, read on the UI thread.
    std::vector<collab::Screen> betaScreens();

    collab::WebApp* web() const { return web_.get(); }

    // A meeting link: checked against the relay configured here, then the
    // user's consent, then the claim in a background task.
    void connectTeamsLink(const std::string& link);

  private:
    collab::Options panelOptions(collab::Config config);

    platform::UiLoop& loop_;
    platform::Screens& screens_;
    platform::Shell& shell_;
    std::shared_ptr<JobQueue> jobs_;
    std::unique_ptr<collab::ConfigFile> configFile_;
    std::shared_ptr<collab::WebApp> web_;
    std::unique_ptr<studio::StudioService> studio_;
    std::optional<StudioPorts> studioPorts_;
    // Owned by the UI thread, set by the host-start and host-stop jobs.
    std::shared_ptr<collab::Session> host_;
    bool hosting_ = false;
    SharedDesk* desk_ = nullptr;
};

// The monitors as the panel offers them: "1", "2", … in enumeration order.
std::vector<collab::Screen> screensOf(const std::vector<platform::Monitor>& monitors);

}  // namespace scribolta::sharedview
