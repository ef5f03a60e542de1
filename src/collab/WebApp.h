#pragma once
// The session panel: the loopback HTTP server behind the panel page, and the
// operations that start and stop presenting and participating. The desktop
// also uses it directly, to read the panel's state and to send the
// presenter's commands.
//
// Locks: opMu is taken first and held for a whole start, join, stop or
// close; mu guards the fields and is held only for short reads and writes,
// never while calling out, waiting or doing network I/O; saveMu serialises
// writes of the configuration and is never taken while mu is held.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/Error.h"
#include "collab/Client.h"
#include "collab/HostService.h"
#include "collab/Identity.h"
#include "collab/PanelConfig.h"
#include "collab/PanelGate.h"
#include "collab/PanelStatus.h"
#include "collab/Records.h"
#include "collab/Session.h"
#include "net/Http.h"
#include "net/HttpServer.h"
#include "teamsbridge/Client.h"
#include "teamsbridge/Records.h"

namespace scribolta::collab {

inline constexpr std::string_view badNameText = "Inserisci il tuo nome, fino a 80 caratteri";
inline constexpr std::string_view noScreenText = "Seleziona lo schermo da condividere";
inline constexpr std::string_view hostStartPrefix = "Impossibile avviare la sessione: ";
inline constexpr std::string_view hostChangedText =
    "L’identità di questo PC è cambiata. Verifica il nuovo codice con il presentatore prima di "
    "rimuovere il vecchio collegamento";
inline constexpr std::string_view notConnectedText = "Non sei collegato a una sessione";
inline constexpr std::string_view panelClosedText = "Scribolta è chiuso";

inline constexpr std::string_view hostingMessage = "Sessione attiva sulla rete privata";
inline constexpr std::string_view connectingMessage = "Connessione al presentatore…";
inline constexpr std::string_view connectedMessage = "Collegato al presentatore";
inline constexpr std::string_view brokenLinkPrefix = "Collegamento interrotto: ";
inline constexpr std::string_view stoppedMessage = "Sessione terminata";

inline constexpr std::chrono::milliseconds joinRetryWait{1500};
inline constexpr std::chrono::milliseconds pollWait{170};

inline constexpr std::string_view teamsCodeText =
    "Copia il codice di 10 caratteri dall’app Scribolta in Teams";
inline constexpr std::string_view teamsProfileText = "Inserisci nome e schermo da condividere";
inline constexpr std::string_view teamsActiveMessage = "Condivisione Teams di prova attiva";
inline constexpr std::string_view noScreenForTeamsText = "Schermo non disponibile";
inline constexpr std::chrono::milliseconds teamsSyncWait{220};
inline constexpr std::chrono::milliseconds pcPollWait{1000};
inline constexpr std::chrono::seconds teamsStopDeadline{2};
inline constexpr std::chrono::seconds relayCallDeadline{8};
inline constexpr std::chrono::seconds deviceRemovalDeadline{5};
// Failed syncs in a row that end a meeting share.
inline constexpr int teamsFailureLimit = 3;

struct teamsConnection;
struct pcConnection;

// What the desktop hands in. Every callback may be absent; an absent one is
// skipped.
struct Options {
    // Only its Key is used; name and e-mail come from the configuration.
    collab::Identity Identity;
    std::string Certificate;  // PEM of the presenter's certificate
    std::string CertificateKey;
    collab::Config Config;
    std::function<Result<void>(const collab::Config&)> Save;
    std::function<std::vector<Screen>()> Screens;
    // Absent: the PC's private addresses.
    std::function<std::vector<std::string>()> Addresses;
    std::function<Result<void>(std::shared_ptr<Session>, const Screen&, bool followContent)> OnHost;
    std::function<void()> OnStop;
    std::function<void(const std::string& theme)> OnTheme;
    std::function<Result<void>()> OnInstall;
    std::function<void()> OnNotebook;
    std::function<void(const std::string& tool)> OnTool;
    // The linked PC of the meeting relay stored on this PC, and its writer
    // (none deletes it).
    std::optional<teamsbridge::DeviceCredential> Device;
    std::function<Result<void>(const std::optional<teamsbridge::DeviceCredential>&)> SaveDevice;
    // How the presenter's HTTPS service runs (tests leave discovery off).
    HostOptions Host;
};

// What View() hands out.
struct PanelView {
    State state;
    JoinReply join;
    std::string message;
    std::shared_ptr<NetworkHost> host;  // none when not presenting
};

struct FrameAnswer {
    std::shared_ptr<const Bytes> JPEG;  // none or empty when there is no frame
    std::uint64_t Epoch = 0;
    std::uint64_t Seq = 0;
    std::int64_t Captured = 0;
};

class WebApp;
Result<std::shared_ptr<WebApp>> NewWebApp(Options options);

class WebApp {
  public:
    ~WebApp();
    WebApp(const WebApp&) = delete;
    WebApp& operator=(const WebApp&) = delete;

    // "http://127.0.0.1:PORT/start?token=…": the panel's entry address.
    std::string URL() const;
    // "127.0.0.1:PORT".
    const std::string& address() const { return secrets_.address; }
    collab::Config Config() const;

    Result<void> StartHost(std::string_view name, std::string_view email,
                           std::string_view listenAddress, std::string_view screenID,
                           std::span<const std::string> allowed, bool followContent);
    void StopHosting();
    Result<void> Connect(std::string_view name, std::string_view email, const HostInfo& presenter);
    void Stop();
    void Close();

    PanelView View() const;
    Result<void> Command(const net::Deadline& deadline, collab::Command command);
    Result<FrameAnswer> Frame(const net::Deadline& deadline);
    void SetTool(std::string tool);
    std::string Tool() const;
    void RememberTheme(std::string theme);

    // The meeting relay: a share paired with a meeting code, and this PC
    // linked as a device that the meeting can start sharing from.
    Result<void> StartTeams(std::string_view name, std::string_view email, std::string_view server,
                            std::string_view code, std::string_view screen, bool autoClear);
    Result<void> LinkTeamsPC(std::string_view server, std::string_view code);
    Result<void> UnlinkTeamsPC();
    Result<void> SetTeamsScreen(std::string screen);
    DeviceStatus PCStatus() const;

    // The request gate, the page files and the API: what the server runs for
    // every request.
    net::Response localHandler(net::Request& request);

    // The members of the status object of the moment, and the same
    // encoded once per revision (shared by every poll of that revision).
    PanelStatus status() const;
    Result<std::shared_ptr<const EncodedPanelStatus>> encodedStatus() const;

  private:
    friend Result<std::shared_ptr<WebApp>> NewWebApp(Options options);
    explicit WebApp(Options options);

    Result<void> profile(std::string_view name, std::string_view email);
    Result<void> save();
    Result<void> startHostLocked(std::string_view name, std::string_view email,
                                 std::string_view listenAddress, std::string_view screenID,
                                 std::span<const std::string> allowed, bool followContent);
    void clientLoop(std::stop_token stop, std::shared_ptr<Client> client);
    bool joinPhase(std::stop_token stop, const std::shared_ptr<Client>& client);
    void pollPhase(std::stop_token stop, const std::shared_ptr<Client>& client);
    void stopLocked();
    void startTask(std::function<void()> task);
    // Panel fields changed that the status object shows: a new revision.
    void touchLocked() { ++revision_; }
    void setStatusLocked(std::string_view status, std::string text);

    net::Response api(net::Request& request);
    net::Response apiGet(net::Request& request);
    net::Response apiPost(net::Request& request);
    Result<std::string> infoText();
    Result<void> setAllowed(std::span<const std::string> emails);
    Result<void> whilePresenting(const std::function<Result<void>(Session&)>& act);
    Result<void> keepSessionApprovals();
    Result<void> setPreferences(std::string theme, bool autoJoin);
    std::vector<Screen> screens() const;

    void teamsLoop(std::stop_token stop, std::shared_ptr<teamsConnection> self,
                   std::shared_ptr<Session> session);
    // After the third failed sync: the share's whole session, unless
    // another took its place meanwhile.
    void stopTeamsSession(const std::shared_ptr<teamsConnection>& self);
    void attachPC(teamsbridge::DeviceCredential credential);
    void stopPC();
    void pcLoop(std::stop_token stop, std::shared_ptr<pcConnection> self);
    DeviceStatus pcStatusLocked() const;

    mutable std::mutex mu;
    std::mutex opMu;
    std::mutex saveMu;
    const Options opts;

    // Guarded by mu.
    collab::Config config;
    std::shared_ptr<NetworkHost> host;
    std::shared_ptr<Client> client;
    std::shared_ptr<teamsConnection> teams;
    std::shared_ptr<pcConnection> device;
    bool closed = false;
    // As participant, the latest state polled; shared, so that a copy for a
    // reader costs nothing under the lock.
    std::shared_ptr<const State> state;
    JoinReply join;
    std::string message;
    std::string tool = "pen";
    std::stop_source cancel{std::nostopstate};
    std::uint64_t revision_ = 1;

    PanelSecrets secrets_;

    // Background tasks (the connection loops, the auto-join, the relay
    // loops), joined at close; guarded by tasksMu_.
    struct Task {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex tasksMu_;
    std::vector<Task> tasks_;

    mutable StatusCache statusCache_;
    std::unique_ptr<net::Server> server;
};

}  // namespace scribolta::collab
