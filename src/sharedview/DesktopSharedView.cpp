/*
 * Runs the desktop side of the shared view. startBeta builds the UI-thread job queue, the device
 * secret, the settings file, the session panel and the studio service, in that order. The panel's
 * callbacks come from its own tasks and reach UI-thread state only through betaPost (fire and
 * forget) or betaSync (wait for the result). closeBeta hides the hover, waits for tasks in flight,
 * stops the studio and then closes the panel. The destructor calls closeBeta.
 */
#include "sharedview/DesktopSharedView.h"

#include <thread>

#include "base/Files.h"
#include "sharedview/BetaDevice.h"
#include "sharedview/OwnProgram.h"
#include "sharedview/TeamsPCFile.h"
#include "sharedview/TeamsProtocol.h"

namespace scribolta::sharedview {

namespace {

// FIXME: no meeting relay service runs for this program yet. Until one does,
// the default lies under "invalid" and never resolves, so no pairing code or
// token goes to a server nobody chose; the panel takes the relay's address.
constexpr std::string_view defaultRelayOrigin = "https://relay.scribolta.invalid/scribolta";

}  // namespace

// IDs are the 1-based enumeration index as text. Width and height come from right - left and
// bottom - top of each monitor's bounds.
std::vector<collab::Screen> screensOf(const std::vector<platform::Monitor>& monitors) {
    std::vector<collab::Screen> out;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const platform::Rect& r = monitors[i].bounds;
        std::string number = std::to_string(i + 1);
        out.push_back({.ID = number,
                       .Name = "Schermo " + number,
                       .Left = r.left,
                       .Top = r.top,
                       .Width = r.right - r.left,
                       .Height = r.bottom - r.top});
    }
    return out;
}

// clock_ refers to the port's clock when one is given and to systemClock otherwise, so a given
// clock must outlive this object. A click on the avatar strip opens the panel.
DesktopSharedView::DesktopSharedView(platform::UiLoop& loop, platform::Screens& screens,
                                     platform::Shell& shell, BetaPorts ports)
    : loop_(loop),
      screens_(screens),
      shell_(shell),
      ports_(ports),
      clock_(ports.clock ? *ports.clock : systemClock()) {
    if (ports_.avatars) ports_.avatars->onClicked([this] { openBetaManager(); });
}

Role DesktopSharedView::role() const {
    // Hosting takes precedence over participating.
    if (host_) return Role::Hosting;
    return client_ ? Role::Participant : Role::None;
}

DesktopSharedView::~DesktopSharedView() {
    closeBeta();
}

void DesktopSharedView::betaPost(JobQueue::Job job) {
    // Before startBeta there is no queue, and the job is dropped.
    if (jobs_) jobs_->post(std::move(job));
}

Result<void> DesktopSharedView::betaSync(std::function<Result<void>()> job) {
    // Without a queue the caller gets a failure instead of a result.
    if (!jobs_) return failure(std::string(noInterfaceText));
    return jobs_->sync(std::move(job));
}

std::vector<collab::Screen> DesktopSharedView::betaScreens() {
    // The panel asks from its own tasks; the windowing system is the UI
    // thread's.
    auto found = std::make_shared<std::vector<collab::Screen>>();
    // The job fills a shared vector that the caller reads after betaSync returns. If the job
    // fails, the list is empty.
    auto read = betaSync([this, found]() -> Result<void> {
        *found = screensOf(screens_.monitors());
        return {};
    });
    if (!read) return {};
    return *found;
}

collab::Options DesktopSharedView::panelOptions(collab::Config config) {
    collab::Options o;
    o.Config = std::move(config);
    // Captures the raw ConfigFile pointer, which stays valid only while configFile_ lives.
    o.Save = [file = configFile_.get()](const collab::Config& c) { return file->save(c); };
    o.Screens = [this] { return betaScreens(); };
    // Starting to host waits on the UI thread so its result reaches the panel. Stopping is only
    // posted.
    o.OnHost = [this](std::shared_ptr<collab::Session> session, const collab::Screen& screen,
                      bool followContent) -> Result<void> {
        return betaSync([this, session, screen, followContent]() -> Result<void> {
            betaHostStarted(session, screen, followContent);
            return {};
        });
    };
    o.OnStop = [this] { betaPost([this] { betaHostStopped(); }); };
    wireDeskCallbacks(
        o, [this](JobQueue::Job job) { betaPost(std::move(job)); }, [this] { return desk_; });
    // Installing touches nothing of the desktop: the installer is a copy of
    // this program, started beside it.
    o.OnInstall = [] { return startOwnInstaller(); };
    return o;
}

Result<void> DesktopSharedView::startBeta() {
    // Waking the UI thread: its loop runs the drain as a job of its own.
    jobs_ = std::make_shared<JobQueue>([this] {
        loop_.post([this] {
            if (jobs_) jobs_->drain();
        });
    });
    // Any failure from here on returns early. jobs_ stays set, and the steps already done are
    // kept.
    std::string dir = TRY(ensureUserDir());
    auto device = TRY(loadOrCreateDevice(dir + "/" + std::string(deviceFileName)));
    configFile_ =
        std::make_unique<collab::ConfigFile>(dir + "/" + std::string(collab::configFileName));
    collab::Config config = TRY(configFile_->load());
    // An empty relay address is replaced by the default.
    if (config.TeamsURL.empty()) config.TeamsURL = defaultRelayOrigin;

    collab::Options options = panelOptions(std::move(config));
    std::string linkFile = dir + "/" + std::string(teamsPCFileName);
    // The meeting-link credential lives in its own file in the user folder and is saved back
    // through SaveDevice.
    options.Device = loadTeamsPC(linkFile);
    options.SaveDevice = [linkFile](const std::optional<teamsbridge::DeviceCredential>& c) {
        return saveTeamsPC(linkFile, c);
    };
    // The panel's identity key and its certificate pair all come from the device secret.
    options.Identity.Key = device.Key;
    options.Certificate = std::move(device.Cert);
    options.CertificateKey = std::move(device.CertKey);
    web_ = TRY(collab::NewWebApp(std::move(options)));

    studio::DesktopHooks hooks;
    hooks.post = [this](studio::Job job) { betaPost(std::move(job)); };
    hooks.sync = [this](std::function<Result<void>()> job) { return betaSync(std::move(job)); };
    // The studio's screenshot and clipboard hooks exist only if the ports were lent before this
    // call.
    if (studioPorts_) {
        hooks.captureJob = studioCaptureJob(*studioPorts_, [this] {
            return StudioScene{desk_, host_};
        });
        hooks.copyImage = [ports = *studioPorts_](std::span<const std::uint8_t> image) {
            return copyStudioImage(ports.clipboard, image);
        };
    }
    auto studio = std::make_unique<studio::StudioService>(std::move(hooks));
    // studio_ is set only after the service has started.
    TRY(studio->start());
    studio_ = std::move(studio);

    auto program = ownExecutablePath();
    auto registered = program ? configureTeamsProtocol(shell_, *program)
                              : Result<void>(std::unexpected(program.error()));
    // A failed protocol registration does not stop startBeta. It is reported later as a message
    // posted to the UI thread.
    if (!registered)
        betaPost([this, why = registered.error().text()] {
            shell_.tell(protocolFailedTitle, std::string(protocolFailedPrefix) + why);
        });
    return {};
}

void DesktopSharedView::closeBeta() {
    // Order matters: tasks in flight are waited for before the studio and the panel go away.
    // Repeated calls find studio_ and web_ already reset.
    betaHideHover();
    betaWaitTasks();
    if (studio_) {
        studio_->stop();
        studio_.reset();
    }
    if (!web_) return;
    web_->Close();
    web_.reset();
}

void DesktopSharedView::betaSetTool(ink::Tool tool) {
    if (web_) web_->SetTool(sessionToolName(tool));
}

void DesktopSharedView::betaStopHosting() {
    // The stop waits for the panel's operation lock, which a start holds
    // while it waits for this thread: run it off the UI thread.
    if (!web_) return;
    // The thread holds its own shared_ptr to the panel, so the panel lives until StopHosting
    // returns, even if closeBeta resets web_ first.
    std::thread([web = web_] { web->StopHosting(); }).detach();
}

void DesktopSharedView::openSessionPanel() {
    openBetaManager();
}

void DesktopSharedView::openBetaManager() {
    if (!web_) {
        shell_.tell(panelMissingTitle, panelMissingText);
        return;
    }
    // The panel's URL is opened in the default browser.
    shell_.openUrl(web_->URL());
}

void DesktopSharedView::openStudio(StudioPage page) {
    // The flag asks for the AI page's address. Without a studio or without an address, the user is
    // told the studio is unavailable.
    const auto url = studio_ ? studio_->startURL(page == StudioPage::AI) : std::nullopt;
    if (!url) {
        shell_.tell(studioMissingTitle, studio::studioUnavailableText);
        return;
    }
    shell_.openUrl(*url);
}

void DesktopSharedView::rememberLook(Look look) {
    // Any look other than Classic is stored as "case".
    if (web_) web_->RememberTheme(look == Look::Classic ? "classic" : "case");
}

}  // namespace scribolta::sharedview
