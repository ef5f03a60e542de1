#pragma once
// The desktop's shared view: at start it loads or makes the PC's session key
// and certificate, reads the panel's settings and starts the session panel,
// whose callbacks reach the desktop through the job queue; the people
// button opens the panel in the default browser, already signed in.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/Clock.h"
#include "collab/PanelConfig.h"
#include "collab/WebApp.h"
#include "platform/CapturePorts.h"
#include "platform/Ports.h"
#include "platform/SharedViewPorts.h"
#include "sharedview/FramePublisher.h"
#include "sharedview/JobQueue.h"
#include "sharedview/MarkConversion.h"
#include "sharedview/SharedView.h"
#include "sharedview/StudioHooks.h"
#include "studio/AppDesktop.h"

namespace scribolta::sharedview {

inline constexpr std::string_view panelMissingTitle = "Scribolta Beta";
inline constexpr std::string_view panelMissingText = "Gestione sessioni non disponibile.";
inline constexpr std::string_view studioMissingTitle = "ScriboltaBeta";
inline constexpr std::string_view betaMessageTitle = "ScriboltaBeta";
inline constexpr std::string_view captureFailedPrefix = "Cattura beta: ";
inline constexpr std::string_view noSharedImageText = "Attendi la schermata del presentatore";
inline constexpr std::string_view badSharedImageText = "Immagine condivisa non valida";
inline constexpr std::string_view helpTitle = "Scribolta Beta · LAN / VPN";

// The ports of the shared view beyond the panel's: the screen copy of shared
// frames, the save dialog of the shared PNG and the avatars and hover
// windows. An absent port turns its feature off.
struct BetaPorts {
    platform::ScreenGrabber* grabber = nullptr;
    platform::SaveDialog* dialog = nullptr;
    platform::AvatarStrip* avatars = nullptr;
    platform::HoverTip* hover = nullptr;
    const Clock* clock = nullptr;
};

// The content anchor of a finished shared mark: the pose of the tracked
// window and its offset when the mark was first bound.
struct sharedInkAnchor {
    std::shared_ptr<ink::inkAnchor> pose;
    ink::Point origin;
};

class DesktopSharedView final : public SharedView {
  public:
    DesktopSharedView(platform::UiLoop& loop, platform::Screens& screens, platform::Shell& shell,
                      BetaPorts ports = {});
    ~DesktopSharedView() override;

    Result<void> startBeta() override;
    void closeBeta() override;
    Role role() const override;
    bool autoClear() const override { return host_ && autoClear_; }
    bool panelRunning() const override { return web_ != nullptr; }
    int memberCount() const override;
    ink::InkColor hostColor() const override;
    void betaStartStroke(ink::Stroke& stroke) override;
    void betaProgressStroke(const ink::Stroke& stroke) override;
    bool betaCommitStroke(const ink::Stroke& stroke) override;
    bool hostDrewMark(const std::string& collabId) const override;
    bool betaCommand(BetaCommand command) override;
    void betaTick(std::int64_t nowMillis) override;
    void betaSaveSharedPNG() override;
    void showHelp() override;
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
    // The host-start and host-stop jobs, run on the UI thread.
    void betaHostStarted(std::shared_ptr<collab::Session> session, const collab::Screen& screen,
                         bool followContent);
    void betaHostStopped();
    // Rebuilds the overlay drawing from the session's marks.
    void betaApply();
    // Sends a copy of the shared monitor to the session.
    void betaCapture();
    void betaUpdateAvatars();
    void betaHover(std::int64_t nowMillis);
    void betaHideHover();
    // Waits for the frame and the shared-PNG tasks in flight.
    void betaWaitTasks();

    const collab::State& betaState() const { return state_; }
    const std::map<std::string, sharedInkAnchor>& betaAnchors() const { return anchors_; }
    std::uint64_t betaFrameSeq() const { return frames_.seq(); }

  private:
    collab::Options panelOptions(collab::Config config);
    SharedGeometry geometry() const;
    std::int64_t nowMillis() const { return clock_.unixMillis(); }
    void submitOrIgnore(collab::Command command);
    void forwardToPanel(std::string kind);
    // The PNG bytes of the latest shared image; run off the UI thread.
    static Result<Bytes> sharedImagePNG(collab::WebApp& web);
    void saveSharedPNGJob(Result<Bytes> png);

    platform::UiLoop& loop_;
    platform::Screens& screens_;
    platform::Shell& shell_;
    std::shared_ptr<JobQueue> jobs_;
    std::unique_ptr<collab::ConfigFile> configFile_;
    std::shared_ptr<collab::WebApp> web_;
    std::unique_ptr<studio::StudioService> studio_;
    BetaPorts ports_;
    const Clock& clock_;
    std::optional<StudioPorts> studioPorts_;
    SharedDesk* desk_ = nullptr;

    // ---- betaRuntime: owned by the UI thread ----
    // Set by the host-start job, cleared by the host-stop job.
    std::shared_ptr<collab::Session> host_;
    platform::Rect region_;
    collab::State state_;
    bool client_ = false;
    bool autoClear_ = false;
    std::string activeID_;
    std::uint64_t activeEpoch_ = 0;
    std::int64_t lastProgress_ = 0, lastTick_ = 0, lastCapture_ = 0, lastHover_ = 0,
                 lastCursor_ = 0;
    std::uint64_t lastInk_ = 0;
    TextCache textCache_;
    std::map<std::string, sharedInkAnchor> anchors_;
    std::string hoverValue_;
    FramePublisher frames_;
    std::jthread pngTask_;
};

// The help text, naming the folder of the settings and the notebook.
std::string betaHelpText(std::string_view userFolder);

// The monitors as the panel offers them: "1", "2", … in enumeration order.
std::vector<collab::Screen> screensOf(const std::vector<platform::Monitor>& monitors);

}  // namespace scribolta::sharedview
