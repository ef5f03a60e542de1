/*
 * Runs the local panel: a loopback HTTP server plus at most one current activity, which is either
 * a hosted session (possibly carried to a meeting) or a joined presenter. Operations that change
 * the activity take opMu first, then mu only for short reads and writes, so network calls happen
 * with opMu alone held. Every start calls stopLocked before installing its own objects. Background
 * loops run through startTask and check under mu that their object is still the current one before
 * writing status. Config changes reach storage through save, which reads a fresh copy under mu.
 */
#include "collab/WebApp.h"

#include <algorithm>

#include "base/Utf8.h"
#include "collab/Email.h"
#include "collab/TeamsConnection.h"
#include "collab/Validation.h"
#include "collab/Waiting.h"
#include "net/JsonBody.h"

namespace scribolta::collab {

namespace {

JoinReply panelJoin(std::string status, std::string id = {}, std::string code = {}) {
    JoinReply reply;
    reply.Status = std::move(status);
    reply.ID = std::move(id);
    reply.Code = std::move(code);
    return reply;
}

// Bounds each phase of a panel request and caps header size and the default body size.
net::ServerSettings panelServerSettings() {
    net::ServerSettings settings;
    settings.readHeaderTimeout = std::chrono::seconds(3);
    settings.readTimeout = std::chrono::seconds(8);
    settings.writeTimeout = std::chrono::seconds(8);
    settings.idleTimeout = std::chrono::seconds(30);
    settings.maxHeaderBytes = 8192;
    settings.defaultBodyLimit = net::maxJsonBodyBytes;
    return settings;
}

}  // namespace

// The CSRF token and the cookie-name suffix are fresh for each instance. state starts as an empty
// State, so View and status can always dereference it.
WebApp::WebApp(Options options) : opts(std::move(options)), config(opts.Config) {
    secrets_.csrf = RandomID();
    secrets_.cookieName = "scribolta_beta_" + RandomID().substr(0, 12);
    join.Status = "idle";
    state = std::make_shared<const State>();
}

Result<std::shared_ptr<WebApp>> NewWebApp(Options options) {
    std::shared_ptr<WebApp> app(new WebApp(std::move(options)));
    // The server's tasks end before the WebApp does: its destructor closes
    // the server and waits for them.
    WebApp* raw = app.get();
    // The handler captures a raw pointer rather than the shared_ptr, so the server does not keep
    // the WebApp alive.
    app->server = TRY(net::Server::listen("127.0.0.1:0", panelServerSettings(),
                                          [raw](net::Request& r) { return raw->localHandler(r); }));
    app->secrets_.address = app->server->localAddress();

    // A saved device is reattached only when a device client can be built from it; otherwise it is
    // ignored.
    if (const auto& stored = app->opts.Device; stored && teamsbridge::DeviceClient(*stored))
        app->attachPC(*stored);
    const collab::Config& saved = app->opts.Config;
    // The task captures copies of the name, e-mail and host, not references into opts.
    if (saved.AutoJoin && saved.LastHost) {
        // A failure after the first checks shows in the status.
        app->startTask([raw, name = saved.Name, email = saved.Email, last = *saved.LastHost] {
            (void)raw->Connect(name, email, last);
        });
    }
    return app;
}

// Close runs first, so every loop is stopped and joined while the server still exists; only then
// is the server destroyed.
WebApp::~WebApp() {
    Close();
    server.reset();
}

// The token rides in the query of the start URL and is the CSRF secret made in the constructor.
std::string WebApp::URL() const {
    return "http://" + secrets_.address + "/start?token=" + secrets_.csrf;
}

collab::Config WebApp::Config() const {
    std::lock_guard lock(mu);
    return config;
}

// Validates before writing, so a bad e-mail or name leaves config untouched. The name limit counts
// code points after ValidName has cleaned the name.
Result<void> WebApp::profile(std::string_view name, std::string_view email) {
    std::string normalized = TRY(NormalizeEmail(email));
    std::string clean = ValidName(name);
    if (clean.empty() || utf8::codePointCount(clean) > maxNameCodePoints)
        return failure(std::string(badNameText));
    {
        std::lock_guard lock(mu);
        config.Name = std::move(clean);
        config.Email = std::move(normalized);
    }
    return save();
}

// saveMu orders concurrent saves, and Config() is read inside it. The save that finishes last
// therefore carries the newest config among those waiting.
Result<void> WebApp::save() {
    std::lock_guard saving(saveMu);
    if (!opts.Save) return {};
    return opts.Save(Config());
}

std::vector<Screen> WebApp::screens() const {
    return opts.Screens ? opts.Screens() : std::vector<Screen>{};
}

// closed is checked under mu before any work, while opMu keeps this start apart from other starts,
// stops and Close.
Result<void> WebApp::StartHost(std::string_view name, std::string_view email,
                               std::string_view listenAddress, std::string_view screenID,
                               std::span<const std::string> allowed, bool followContent) {
    std::lock_guard op(opMu);
    {
        std::lock_guard lock(mu);
        if (closed) return failure(std::string(panelClosedText));
    }
    return startHostLocked(name, email, listenAddress, screenID, allowed, followContent);
}

// Expects opMu held. Order: validate the profile and screen, stop the current activity, build the
// session, start the network host, then run the desktop hook. A failure after the session exists
// closes what was built so far, and the panel stays stopped.
Result<void> WebApp::startHostLocked(std::string_view name, std::string_view email,
                                     std::string_view listenAddress, std::string_view screenID,
                                     std::span<const std::string> allowed, bool followContent) {
    TRY(profile(name, email));
    auto all = screens();
    auto screen = std::ranges::find(all, screenID, &Screen::ID);
    // A screen without a positive width is refused the same way as a missing one.
    if (screen == all.end() || screen->Width <= 0) return failure(std::string(noScreenText));

    stopLocked();

    collab::Identity owner = opts.Identity;
    TrustedMap trusted;
    ColorMap colors;
    {
        std::lock_guard lock(mu);
        owner.Name = config.Name;
        owner.Email = config.Email;
        trusted = config.Trusted;
        colors = config.Colors;
    }
    // Runs after the session released its own lock.
    auto onTrust = [this](TrustedMap t, ColorMap c) {
        {
            std::lock_guard lock(mu);
            config.Trusted = std::move(t);
            config.Colors = std::move(c);
        }
        (void)save();
    };
    auto session = TRY(NewSession(owner, trusted, colors, *screen, allowed, onTrust));
    auto started =
        StartNetworkHost(session, listenAddress, opts.Certificate, opts.CertificateKey, opts.Host);
    if (!started) {
        session->Close();
        return failure(std::string(hostStartPrefix) + started.error().text());
    }
    std::shared_ptr<NetworkHost> network(std::move(*started));
    if (opts.OnHost) {
        if (auto desktop = opts.OnHost(session, *screen, followContent); !desktop) {
            network->Close();
            return desktop;
        }
    }
    {
        std::lock_guard lock(mu);
        host = network;
        // Hosting replaces the saved invitation list and turns auto-join off, so the next launch
        // does not rejoin the old presenter.
        config.Allowed = std::vector<std::string>(allowed.begin(), allowed.end());
        config.AutoClear = followContent;
        config.LastHost.reset();
        config.AutoJoin = false;
        join = panelJoin("hosting", owner.ID());
        message = hostingMessage;
        touchLocked();
    }
    return save();
}

// Acts only while hosting, so a joined presenter stays connected.
void WebApp::StopHosting() {
    std::lock_guard op(opMu);
    bool hosting;
    {
        std::lock_guard lock(mu);
        hosting = host != nullptr;
    }
    if (hosting) stopLocked();
}

// NewClient and the pin check both run before the current activity is stopped, so a failed client
// or a changed pin leaves the panel as it was.
Result<void> WebApp::Connect(std::string_view name, std::string_view email,
                             const HostInfo& presenter) {
    std::lock_guard op(opMu);
    {
        std::lock_guard lock(mu);
        if (closed) return failure(std::string(panelClosedText));
    }
    TRY(profile(name, email));
    collab::Identity me = opts.Identity;
    {
        std::lock_guard lock(mu);
        me.Name = config.Name;
        me.Email = config.Email;
    }
    std::shared_ptr<Client> fresh = TRY(NewClient(me, presenter));
    {
        std::lock_guard lock(mu);
        // Example: address A saved under pin P1 and now offered with P2 is refused, while a new
        // address, or A with P1 again, passes.
        for (const auto& [pin, known] : config.KnownHosts)
            if (known.Address == presenter.Address && pin != presenter.Pin)
                return failure(std::string(hostChangedText));
    }

    stopLocked();

    std::stop_source loop;
    {
        std::lock_guard lock(mu);
        client = fresh;
        cancel = loop;
        // Keyed by pin, so the same pin's entry is replaced with the new details.
        config.KnownHosts.insert_or_assign(presenter.Pin, presenter);
        config.LastHost = presenter;
        join = panelJoin("connecting", fresh->ID, deviceCode(fresh->ID));
        message = connectingMessage;
        touchLocked();
    }
    // The panel then shows "connecting" until the user stops.
    TRY(save());
    startTask([this, fresh, stop = loop.get_token()] { clientLoop(stop, fresh); });
    return {};
}

// Each thread sets its flag when the task returns. Finished threads are pruned at the next start,
// and erasing one joins a thread whose work is already done.
void WebApp::startTask(std::function<void()> task) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(tasksMu_);
    std::erase_if(tasks_, [](Task& t) { return t.done->load(); });
    tasks_.push_back(Task{std::jthread([task = std::move(task), done] {
                              task();
                              done->store(true);
                          }),
                          done});
}

// Nothing is touched when the status and text are unchanged, so repeated identical results do not
// touch the panel again.
void WebApp::setStatusLocked(std::string_view status, std::string text) {
    if (join.Status == status && message == text) return;
    join.Status = status;
    message = std::move(text);
    touchLocked();
}

void WebApp::clientLoop(std::stop_token stop, std::shared_ptr<Client> self) {
    if (joinPhase(stop, self)) pollPhase(stop, self);
}

// Retries Join every joinRetryWait until the presenter answers "connected", and returns true only
// then. Any error sets status "error" and ends the loop.
bool WebApp::joinPhase(std::stop_token stop, const std::shared_ptr<Client>& self) {
    for (;;) {
        auto reply = self->Join(net::Deadline{std::nullopt, stop});
        {
            std::lock_guard lock(mu);
            // A loop that outlived a stop or a new connection writes nothing.
            if (client != self) return false;
            if (!reply) {
                setStatusLocked("error", reply.error().text());
                return false;
            }
            join = *reply;
            // The page has no use for the presenter's bearer token.
            join.Token.clear();
            message = reply->Message;
            touchLocked();
            if (reply->Status == "connected") return true;
        }
        if (!waitFor(stop, joinRetryWait)) return false;
    }
}

// A success resets failures. The status turns to "reconnecting" only at the third failure in a
// row; before that it keeps the join status with the error text. A failure while stopping writes
// nothing.
void WebApp::pollPhase(std::stop_token stop, const std::shared_ptr<Client>& self) {
    int failures = 0;
    for (;;) {
        auto polled = self->View(net::Deadline{std::nullopt, stop});
        // The State is built outside mu, so the lock is held only for the swap.
        auto fresh = polled ? std::make_shared<const State>(std::move(*polled)) : nullptr;
        {
            std::lock_guard lock(mu);
            if (client != self) return;
            if (fresh) {
                state = std::move(fresh);
                setStatusLocked("connected", std::string(connectedMessage));
                failures = 0;
            } else if (!stop.stop_requested()) {
                ++failures;
                std::string status = failures > 2 ? "reconnecting" : join.Status;
                setStatusLocked(status, std::string(brokenLinkPrefix) + polled.error().text());
            }
        }
        if (!waitFor(stop, pollWait)) return;
    }
}

// Expects opMu held. Everything is detached under mu first, so any loop that checks sees itself
// replaced and stops writing. The relay Stop, closing the host and leaving the presenter all
// happen after mu is released.
void WebApp::stopLocked() {
    std::shared_ptr<NetworkHost> hosted;
    std::shared_ptr<Client> joined;
    std::shared_ptr<teamsConnection> relayed;
    std::stop_source loop;
    {
        std::lock_guard lock(mu);
        hosted = std::exchange(host, nullptr);
        joined = std::exchange(client, nullptr);
        relayed = std::exchange(teams, nullptr);
        // cancel is left with no stop state, so a later request_stop on it does nothing.
        loop = std::exchange(cancel, std::stop_source(std::nostopstate));
        state = std::make_shared<const State>();
        join = panelJoin("idle");
        message = stoppedMessage;
        touchLocked();
    }
    if (relayed) {
        relayed->cancel.request_stop();
        // The meeting learns of the end; a relay that does not answer
        // changes nothing here.
        (void)relayed->client->Stop(net::Deadline::after(teamsStopDeadline));
    }
    loop.request_stop();
    if (hosted) {
        // OnStop runs before the host closes.
        if (opts.OnStop) opts.OnStop();
        hosted->Close();
    }
    // Says /leave to the presenter.
    if (joined) joined->Close();
}

void WebApp::Stop() {
    std::lock_guard op(opMu);
    stopLocked();
}

// closed is set under opMu, so no start can begin afterwards. The PC link and the current activity
// stop, then the server closes. Tasks are swapped out and cleared outside tasksMu_, because
// clearing joins each thread and a finishing loop may itself call startTask.
void WebApp::Close() {
    {
        std::lock_guard op(opMu);
        {
            std::lock_guard lock(mu);
            closed = true;
        }
        stopPC();
        stopLocked();
    }
    if (server) server->close();
    std::vector<Task> ending;
    {
        std::lock_guard lock(tasksMu_);
        ending.swap(tasks_);
    }
    // Each loop was cancelled by the stop and ends at once; the auto-join
    // finds the panel closed.
    ending.clear();
}

// A hosted session's view comes from the session. Otherwise the state pointer copied under mu is
// read after the lock is released.
PanelView WebApp::View() const {
    PanelView view;
    std::shared_ptr<const State> polled;
    {
        std::lock_guard lock(mu);
        view.host = host;
        polled = state;
        view.join = join;
        view.message = message;
    }
    if (view.host)
        view.state = view.host->Session->View();
    else
        view.state = *polled;
    return view;
}

PanelStatus WebApp::status() const {
    PanelStatus status;
    std::shared_ptr<NetworkHost> hosted;
    std::shared_ptr<const State> polled;
    {
        std::lock_guard lock(mu);
        hosted = host;
        polled = state;
        status.join = join;
        status.message = message;
        status.tool = tool;
        status.pc = pcStatusLocked();
        if (teams)
            status.teams = teamsbridge::Status{
                .Active = true, .URL = teams->client->Origin, .Message = message};
        status.revision = revision_;
    }
    if (hosted) {
        status.state = hosted->Session->View();
        status.host = hosted->Info;
        status.pending = hosted->Session->Pending();
    } else {
        status.state = *polled;
    }
    return status;
}

Result<std::shared_ptr<const EncodedPanelStatus>> WebApp::encodedStatus() const {
    // Taken outside mu: the cache has a lock of its own.
    return statusCache_.encoded(status());
}

Result<void> WebApp::Command(const net::Deadline& deadline, collab::Command command) {
    std::shared_ptr<NetworkHost> hosted;
    std::shared_ptr<Client> joined;
    {
        std::lock_guard lock(mu);
        hosted = host;
        joined = client;
    }
    // A command from the panel acts as the host while hosting. Otherwise it goes to the presenter
    // with the caller's deadline.
    if (hosted) return hosted->Session->Submit(hosted->Session->View().HostID, std::move(command));
    if (joined) return joined->Submit(deadline, command);
    return failure(std::string(notConnectedText));
}

Result<FrameAnswer> WebApp::Frame(const net::Deadline& deadline) {
    std::shared_ptr<NetworkHost> hosted;
    std::shared_ptr<Client> joined;
    {
        std::lock_guard lock(mu);
        hosted = host;
        joined = client;
    }
    // A hosted frame is read from the session rather than fetched. With neither a host nor a
    // client, an empty FrameAnswer is returned.
    if (hosted) {
        collab::Frame f = hosted->Session->LatestFrame();
        return FrameAnswer{f.JPEG, f.Epoch, f.Seq, f.Captured};
    }
    if (joined) {
        auto f = TRY(joined->Frame(deadline));
        return FrameAnswer{std::make_shared<const Bytes>(std::move(f.JPEG)), f.Epoch, f.Seq,
                           f.Captured};
    }
    return FrameAnswer{};
}

void WebApp::SetTool(std::string name) {
    std::lock_guard lock(mu);
    if (tool == name) return;
    tool = std::move(name);
    touchLocked();
}

std::string WebApp::Tool() const {
    std::lock_guard lock(mu);
    return tool;
}

// The theme stays in config even when saving fails, and the save error is dropped.
void WebApp::RememberTheme(std::string theme) {
    {
        std::lock_guard lock(mu);
        config.Theme = std::move(theme);
    }
    (void)save();
}

}  // namespace scribolta::collab
