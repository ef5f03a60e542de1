// The panel server's answers: the gate, the page files and the JSON API
// under /api/ that the panel page does everything through.

#include <algorithm>
#include <array>

#include "base/JsonMapping.h"
#include "collab/Discovery.h"
#include "collab/Email.h"
#include "collab/PanelFiles.h"
#include "collab/Probe.h"
#include "collab/WebApp.h"
#include "net/JsonBody.h"

namespace scribolta::collab {

namespace {

// The body of every successful POST that has nothing else to return.
constexpr std::string_view okText = "{\"ok\":true}\n";
constexpr std::string_view badToolText = "Strumento non valido";
constexpr std::string_view badThemeText = "Tema non valido";
constexpr std::string_view teamsInvitesText =
    "Nella prova Teams i partecipanti accedono dall’app della riunione.";

// The only tool names that POST /api/tool passes on; any other name fails with badToolText.
constexpr std::array panelTools{tool::Pen,   tool::Pencil,    tool::Marker,
                                tool::Brush, tool::Highlight, tool::Arrow,
                                tool::Text,  tool::Eraser,    tool::Pointer};

// Answers to the request's own connection are bounded by the server's
// write timeout.
constexpr auto requestDeadline = std::chrono::seconds(8);

// The request bodies of the POST routes, each filled by readBody; the quoted names are the JSON
// members the panel page sends.
struct ProbeBody {
    std::string Address;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("address", &ProbeBody::Address)};
    }
};

struct HostBody {
    std::string Name, Email, Address, Screen;
    std::vector<std::string> Allowed;
    bool AutoClear = false;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("name", &HostBody::Name),
                          json::field("email", &HostBody::Email),
                          json::field("address", &HostBody::Address),
                          json::field("screen", &HostBody::Screen),
                          json::field("allowed", &HostBody::Allowed),
                          json::field("autoClear", &HostBody::AutoClear)};
    }
};

struct ConnectBody {
    std::string Name, Email;
    HostInfo Host;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("name", &ConnectBody::Name),
                          json::field("email", &ConnectBody::Email),
                          json::field("host", &ConnectBody::Host)};
    }
};

struct EmailsBody {
    std::vector<std::string> Allowed;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("allowed", &EmailsBody::Allowed)};
    }
};

struct ApproveBody {
    std::string ID;
    bool Accept = false;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("id", &ApproveBody::ID),
                          json::field("accept", &ApproveBody::Accept)};
    }
};

struct PermissionBody {
    std::string ID;
    bool CanDraw = false;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("id", &PermissionBody::ID),
                          json::field("canDraw", &PermissionBody::CanDraw)};
    }
};

struct RemoveBody {
    std::string ID;
    static constexpr auto jsonFields() { return std::tuple{json::field("id", &RemoveBody::ID)}; }
};

struct ToolBody {
    std::string Tool;
    static constexpr auto jsonFields() { return std::tuple{json::field("tool", &ToolBody::Tool)}; }
};

struct PreferencesBody {
    std::string Theme;
    bool AutoJoin = false;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("theme", &PreferencesBody::Theme),
                          json::field("autoJoin", &PreferencesBody::AutoJoin)};
    }
};

struct TeamsBody {
    std::string Name, Email, URL, Code, Screen;
    bool AutoClear = false;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("name", &TeamsBody::Name),
                          json::field("email", &TeamsBody::Email),
                          json::field("url", &TeamsBody::URL),
                          json::field("code", &TeamsBody::Code),
                          json::field("screen", &TeamsBody::Screen),
                          json::field("autoClear", &TeamsBody::AutoClear)};
    }
};

struct TeamsScreenBody {
    std::string Screen;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("screen", &TeamsScreenBody::Screen)};
    }
};

// Wraps Discover's result so that /api/discover answers with an object holding a "hosts" array.
struct HostList {
    std::vector<HostInfo> Hosts;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("hosts", &HostList::Hosts)};
    }
};

// The start-up object of GET /api/info.
struct InfoObject {
    collab::Config config;
    std::string deviceCode;
    std::vector<std::string> addresses;
    std::vector<Screen> screens;
    // The csrf secret from secrets_, handed to the page with the rest of its start-up data.
    std::string csrf;

    static constexpr auto jsonFields() {
        return std::tuple{json::field("config", &InfoObject::config),
                          json::field("deviceCode", &InfoObject::deviceCode),
                          json::field("addresses", &InfoObject::addresses),
                          json::field("screens", &InfoObject::screens),
                          json::field("csrf", &InfoObject::csrf)};
    }
};

// Parses the request's JSON body into a default-constructed T. A parse failure propagates through
// TRY and ends as a 400 in apiPost.
template <class T>
Result<T> readBody(const net::Request& request) {
    T body;
    TRY(net::readJSON(request, body));
    return body;
}

Result<std::string> ok() {
    return std::string(okText);
}

// Turns a finished action into okText, or passes its error on unchanged.
Result<std::string> ok(Result<void> done) {
    if (!done) return std::unexpected(done.error());
    return ok();
}

// Appends a newline so that every API body ends the way okText does.
template <class T>
Result<std::string> jsonLine(const T& value) {
    auto text = TRY(json::encode(value));
    text.push_back('\n');
    return text;
}

// Unknown paths, and methods other than GET or POST, all get the same 404.
net::Response notAvailable() {
    net::Response response;
    net::writeJSONError(response, 404, unknownOperationText);
    return response;
}

net::Response pageFile(const net::Request& request) {
    if (request.method != "GET") return notAvailable();
    // "/" serves "/index.html"; any other path must match a panel file exactly.
    const PanelFile* file = findPanelFile(request.path == "/" ? "/index.html" : request.path);
    if (!file) return notAvailable();
    net::Response response;
    response.headers.set("Content-Type", file->contentType);
    // No owner is attached: the response points straight at the panel file's own bytes.
    response.shared = net::SharedBytes{nullptr, {file->bytes}};
    return response;
}

}  // namespace

net::Response WebApp::localHandler(net::Request& request) {
    // The gate runs first, on every path. A refusal is returned as it is, without the security
    // headers added below.
    if (auto refused = panelGate(request, secrets_)) return std::move(*refused);
    // Paths under /api/ go to the JSON API; everything else is looked up among the page files.
    net::Response response = request.path.starts_with("/api/") ? api(request) : pageFile(request);
    setPanelSecurityHeaders(response.headers);
    return response;
}

net::Response WebApp::api(net::Request& request) {
    if (request.method == "GET") return apiGet(request);
    if (request.method == "POST") return apiPost(request);
    return notAvailable();
}

net::Response WebApp::apiGet(net::Request& request) {
    net::Response response;
    if (request.path == "/api/state") {
        // Encoded outside mu, once per revision.
        auto encoded = encodedStatus();
        if (!encoded)
            net::writeJSONError(response, 500, encoded.error().text());
        else
            writeEncodedStatus(response, std::move(*encoded));
    } else if (request.path == "/api/info") {
        auto text = infoText();
        if (!text)
            net::writeJSONError(response, 500, text.error().text());
        else
            net::writeJSONText(response, 200, std::move(*text));
    } else if (request.path == "/api/frame") {
        // Waits for a frame at most requestDeadline, 8 seconds.
        auto frame = Frame(net::Deadline::after(requestDeadline));
        if (!frame) {
            // A failed fetch becomes a 400 carrying the error text.
            net::writeJSONError(response, 400, frame.error().text());
        } else if (!frame->JPEG || frame->JPEG->empty()) {
            // No frame yet, or an empty one, is answered with 204 and no body rather than an empty
            // image.
            response.status = 204;
        } else {
            response.headers.set("Content-Type", "image/jpeg");
            // Epoch, sequence and capture time travel in headers, so the body can be the bare
            // JPEG.
            response.headers.set("X-Scribolta-Epoch", std::to_string(frame->Epoch));
            response.headers.set("X-Scribolta-Frame", std::to_string(frame->Seq));
            response.headers.set("X-Scribolta-Captured", std::to_string(frame->Captured));
            std::span<const std::uint8_t> bytes(*frame->JPEG);
            // The frame's JPEG holder is kept as the owner, so the bytes stay alive until the
            // response has been written.
            response.shared = net::SharedBytes{frame->JPEG, {bytes}};
        }
    } else {
        return notAvailable();
    }
    return response;
}

Result<std::string> WebApp::infoText() {
    InfoObject info;
    info.config = Config();
    info.deviceCode = deviceCode(opts.Identity.ID());
    // The caller can supply the address list through opts.Addresses; otherwise PrivateAddresses is
    // used.
    info.addresses = opts.Addresses ? opts.Addresses() : PrivateAddresses();
    info.screens = screens();
    info.csrf = secrets_.csrf;
    // The status object's members follow the start-up members.
    auto head = TRY(json::encode(info));
    auto rest = TRY(encodeStatus(status()));
    // Joins two JSON objects into one. Dropping head's closing brace and skipping rest's opening
    // brace turns {"a":1} and {"b":2} into {"a":1,"b":2}. This relies on encode ending with '}'
    // and the status text starting with '{'.
    head.pop_back();
    head += ',';
    head.append(rest, 1);
    head.push_back('\n');
    return head;
}

net::Response WebApp::apiPost(net::Request& request) {
    using Handler = Result<std::string> (*)(WebApp&, net::Request&);
    struct Route {
        std::string_view path;
        Handler handle;
    };
    // A static table of captureless lambdas converted to plain function pointers. Each returns the
    // answer text or an error, and apiPost turns that into 200 or 400. A new route needs a path
    // here and a lambda of the same signature.
    static constexpr Route routes[] = {
        {"/api/discover", [](WebApp&, net::Request&) { return jsonLine(HostList{Discover()}); }},
        {"/api/probe",
         [](WebApp&, net::Request& r) -> Result<std::string> {
             auto body = TRY(readBody<ProbeBody>(r));
             return jsonLine(TRY(Probe(body.Address)));
         }},
        {"/api/host",
         [](WebApp& app, net::Request& r) -> Result<std::string> {
             auto b = TRY(readBody<HostBody>(r));
             return ok(app.StartHost(b.Name, b.Email, b.Address, b.Screen, b.Allowed, b.AutoClear));
         }},
        {"/api/connect",
         [](WebApp& app, net::Request& r) -> Result<std::string> {
             auto b = TRY(readBody<ConnectBody>(r));
             return ok(app.Connect(b.Name, b.Email, b.Host));
         }},
        {"/api/stop",
         [](WebApp& app, net::Request&) {
             app.Stop();
             return ok();
         }},
        {"/api/emails",
         [](WebApp& app, net::Request& r) -> Result<std::string> {
             auto b = TRY(readBody<EmailsBody>(r));
             return ok(app.setAllowed(b.Allowed));
         }},
        {"/api/approve",
         [](WebApp& app, net::Request& r) -> Result<std::string> {
             auto b = TRY(readBody<ApproveBody>(r));
             // whilePresenting refuses with unauthorizedText when nothing is being hosted.
             return ok(app.whilePresenting([&](Session& s) { return s.Approve(b.ID, b.Accept); }));
         }},
        {"/api/permission",
         [](WebApp& app, net::Request& r) -> Result<std::string> {
             auto b = TRY(readBody<PermissionBody>(r));
             return ok(
                 app.whilePresenting([&](Session& s) { return s.Permission(b.ID, b.CanDraw); }));
         }},
        {"/api/remove",
         [](WebApp& app, net::Request& r) -> Result<std::string> {
             auto b = TRY(readBody<RemoveBody>(r));
             // The approvals are saved only after the removal has succeeded.
             TRY(app.whilePresenting([&](Session& s) { return s.Remove(b.ID); }));
             // A save error is dropped: the removal itself took effect.
             (void)app.keepSessionApprovals();
             return ok();
         }},
        {"/api/command",
         [](WebApp& app, net::Request& r) -> Result<std::string> {
             auto b = TRY(readBody<collab::Command>(r));
             // The command is bounded by the same 8-second deadline as a frame.
             return ok(app.Command(net::Deadline::after(requestDeadline), std::move(b)));
         }},
        {"/api/tool",
         [](WebApp& app, net::Request& r) -> Result<std::string> {
             auto b = TRY(readBody<ToolBody>(r));
             if (std::ranges::find(panelTools, b.Tool) == panelTools.end())
                 return failure(std::string(badToolText));
             app.SetTool(b.Tool);
             // The panel's own tool is set first, then the optional OnTool callback is told.
             if (app.opts.OnTool) app.opts.OnTool(b.Tool);
             return ok();
         }},
        {"/api/preferences",
         [](WebApp& app, net::Request& r) -> Result<std::string> {
             auto b = TRY(readBody<PreferencesBody>(r));
             return ok(app.setPreferences(std::move(b.Theme), b.AutoJoin));
         }},
        {"/api/install",
         [](WebApp& app, net::Request&) -> Result<std::string> {
             // Without an install callback the request still succeeds and does nothing.
             if (!app.opts.OnInstall) return ok();
             return ok(app.opts.OnInstall());
         }},
        {"/api/notebook",
         [](WebApp& app, net::Request&) {
             if (app.opts.OnNotebook) app.opts.OnNotebook();
             return ok();
         }},
        {"/api/teams",
         [](WebApp& app, net::Request& r) -> Result<std::string> {
             auto b = TRY(readBody<TeamsBody>(r));
             return ok(app.StartTeams(b.Name, b.Email, b.URL, b.Code, b.Screen, b.AutoClear));
         }},
        {"/api/teams-pc/remove",
         [](WebApp& app, net::Request&) { return ok(app.UnlinkTeamsPC()); }},
        {"/api/teams-pc/screen",
         [](WebApp& app, net::Request& r) -> Result<std::string> {
             auto b = TRY(readBody<TeamsScreenBody>(r));
             return ok(app.SetTeamsScreen(std::move(b.Screen)));
         }},
    };

    // The path must match exactly, so a POST to a GET path such as /api/state gets 404.
    auto route = std::ranges::find(routes, std::string_view(request.path), &Route::path);
    if (route == std::end(routes)) return notAvailable();
    net::Response response;
    auto answer = route->handle(*this, request);
    // Any handler error becomes a 400 with its text, including a body that does not parse and a
    // refused action.
    if (!answer)
        net::writeJSONError(response, 400, answer.error().text());
    else
        net::writeJSONText(response, 200, std::move(*answer));
    return response;
}

// The running session checks the list first, so if it refuses, the saved config stays unchanged.
// Each address is then normalized, and an invalid one aborts before config is touched.
Result<void> WebApp::setAllowed(std::span<const std::string> emails) {
    std::shared_ptr<NetworkHost> hosted;
    {
        std::lock_guard lock(mu);
        // The meeting admits its own participants; an invitation list would
        // admit nobody.
        if (teams) return failure(std::string(teamsInvitesText));
        // The shared_ptr is copied under mu so the host stays alive while its session is used
        // after the lock is released.
        hosted = host;
    }
    // The session receives the list as sent, while config stores the normalized form built below.
    if (hosted) TRY(hosted->Session->SetAllowed(emails));
    std::vector<std::string> normalized;
    normalized.reserve(emails.size());
    for (const std::string& email : emails) normalized.push_back(TRY(NormalizeEmail(email)));
    {
        std::lock_guard lock(mu);
        // Replaces the whole stored list rather than merging it.
        config.Allowed = std::move(normalized);
    }
    // Saves after mu has been released.
    return save();
}

Result<void> WebApp::whilePresenting(const std::function<Result<void>(Session&)>& act) {
    std::shared_ptr<NetworkHost> hosted;
    {
        std::lock_guard lock(mu);
        hosted = host;
    }
    // Calls act outside mu on the copied host, so a slow session call does not hold the panel's
    // lock.
    if (!hosted) return failure(std::string(unauthorizedText));
    return act(*hosted->Session);
}

Result<void> WebApp::keepSessionApprovals() {
    std::shared_ptr<NetworkHost> hosted;
    {
        std::lock_guard lock(mu);
        hosted = host;
    }
    // With nothing hosted there is nothing to keep, and this succeeds without saving.
    if (!hosted) return {};
    // The session's trusted devices and colours are copied into config, so the save below writes
    // them.
    auto kept = hosted->Session->Configuration();
    {
        std::lock_guard lock(mu);
        config.Trusted = std::move(kept.trusted);
        config.Colors = std::move(kept.colors);
    }
    return save();
}

Result<void> WebApp::setPreferences(std::string theme, bool autoJoin) {
    // Only the two theme names are accepted; anything else fails before config changes.
    if (theme != "classic" && theme != "case") return failure(std::string(badThemeText));
    {
        std::lock_guard lock(mu);
        config.Theme = theme;
        config.AutoJoin = autoJoin;
    }
    // OnTheme runs before saving, so the new theme takes effect even if the save fails.
    if (opts.OnTheme) opts.OnTheme(theme);
    return save();
}

}  // namespace scribolta::collab
