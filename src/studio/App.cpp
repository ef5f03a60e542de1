/*
 * Runs the studio's local HTTP server on the loopback interface. New builds the store, the
 * secrets, the export store and the AI service, then listens with per-route body limits. Before a
 * body is read, bodySink chooses how upload and export bodies are held. Each request goes through
 * handle, which checks readiness and appGate before Routes::dispatch picks an endpoint. Endpoints
 * turn results into JSON responses with the helpers below. Close shuts the AI service, the server
 * and the exports down once.
 */
#include "studio/App.h"

#include <ctime>

#include "base/Files.h"
#include "base/JsonMapping.h"
#include "base/Random.h"
#include "base/Utf8.h"
#include "net/JsonBody.h"
#include "net/MimeSniff.h"
#include "net/RequestGate.h"
#include "studio/AppBodies.h"
#include "studio/StudioFiles.h"

namespace scribolta::studio {

namespace {

using namespace std::chrono_literals;

net::Response errorAnswer(int status, std::string_view text) {
    net::Response r;
    net::writeJSONError(r, status, text);
    return r;
}

// A Stale error becomes 409; every other error becomes 400.
net::Response errorAnswer(const Error& error) {
    return errorAnswer(error.kind() == ErrorKind::Stale ? 409 : 400, error.text());
}

// A failed result becomes an error answer; a value is serialised as JSON with the given status,
// 200 by default.
template <class T>
net::Response answer(const Result<T>& result, int status = 200) {
    if (!result) return errorAnswer(result.error());
    net::Response r;
    net::writeJSON(r, status, *result);
    return r;
}

net::Response okAnswer() {
    net::Response r;
    net::writeJSONText(r, 200, "{\"ok\":true}\n");
    return r;
}

// Unknown API paths and wrong methods on known ones both end here.
net::Response notFound() {
    return errorAnswer(404, notAvailableText);
}

// "Schermata 05-03-2025 14-07-09.png", in local time.
std::string screenshotName(const Clock& clock) {
    // The clock is converted to local time; the name uses dashes in both the date and the time.
    std::time_t t = static_cast<std::time_t>(clock.unixSeconds());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "Schermata %d-%m-%Y %H-%M-%S.png", &tm);
    return buf;
}

// Compares against the fixed eight-byte signature that every PNG file begins with.
bool isPNG(std::string_view bytes) {
    return bytes.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8));
}

// A view over the same bytes, without a copy; it is valid only while s is.
std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

// The endpoints, each with the request that passed the gate.
struct App::Routes {
    App& app;
    net::Request& req;

    // A missing query parameter reads as an empty string.
    std::string query(std::string_view name) const {
        return net::queryValue(req.query, name).value_or("");
    }
    template <class T>
    Result<T> body() const {
        // Every JSON body is decoded against maxJsonBodyBytes.
        return decodeBody<T>(req, maxJsonBodyBytes);
    }

    // The response carries the CSRF token the page uses on later requests. capture and clipboard
    // report whether those callbacks were supplied.
    net::Response info() {
        std::string out = "{\"csrf\":";
        json::appendString(out, app.secrets_.token);
        out += ",\"version\":";
        json::appendString(out, studioVersion);
        out += std::string(",\"capture\":") + (app.opts_.Capture ? "true" : "false");
        out += std::string(",\"clipboard\":") + (app.opts_.Clipboard ? "true" : "false");
        out += ",\"ai\":" + app.ai_->Status() + "}\n";
        net::Response r;
        net::writeJSONText(r, 200, std::move(out));
        return r;
    }

    net::Response aiStatus(int status) {
        net::Response r;
        net::writeJSONText(r, status, app.ai_->Status() + "\n");
        return r;
    }

    net::Response createProject() {
        auto b = body<NameBody>();
        if (!b) return errorAnswer(b.error());
        return answer(app.store_->Create(utf8::trimSpace(b->Name)));
    }

    net::Response saveProject() {
        auto b = body<Project>();
        if (!b) return errorAnswer(b.error());
        return answer(app.store_->Save(std::move(*b)).project);
    }

    net::Response file() {
        auto f = app.store_->File(query("project"), query("id"));
        if (!f) return errorAnswer(f.error());
        net::Response r;
        r.headers.set("Content-Type", f->type);
        // The stored bytes are handed over as shared, without a copy into the body.
        r.shared = net::SharedBytes::of(std::move(f->bytes));
        return r;
    }

    net::Response upload() {
        // The cast fails when bodySink gave a refusing sink or none, and that case answers 400.
        auto* sink = dynamic_cast<UploadSink*>(req.sink.get());
        // A body beyond its limit was cut, and so was the file in it.
        if (req.bodyTooLarge) return errorAnswer(400, badFileSizeText);
        if (!sink) return errorAnswer(400, badRequestText);
        auto form = sink->finish();
        if (!form) return errorAnswer(form.error());
        const net::FormFile* f = form->file("file");
        if (!f) return errorAnswer(400, badRequestText);
        const auto& content = f->content;
        // The stored size is capped at maxUploadFileBytes. The type comes from sniffing the first
        // 512 bytes, not from the form.
        std::uint64_t size = std::min<std::uint64_t>(content.size(), maxUploadFileBytes);
        auto type = net::sniffContentType(content.head(512));
        // A spooled file is passed by descriptor and size; a body held in memory is passed as a
        // slice.
        FileContent bytes = content.inFile() ? FileContent{{}, content.fd(), size}
                                             : FileContent::of(content.memory().substr(0, size));
        // Only the exact value "true" marks a screenshot.
        auto role = form->value("shot") == "true" ? FileRole::Screenshot : FileRole::Document;
        return answer(app.store_->AddFile(form->value("project"), f->fileName, type, role, bytes,
                                          form->value("text")));
    }

    net::Response capture() {
        auto b = body<ProjectRef>();
        if (!b) return errorAnswer(b.error());
        // The body is checked first, so a malformed request reports that error even when capture
        // is unavailable.
        if (!app.opts_.Capture) return errorAnswer(400, captureUnavailableText);
        auto shot = app.opts_.Capture();
        if (!shot) return errorAnswer(shot.error());
        return answer(app.store_->AddFile(b->Project, screenshotName(*app.clock_), "image/png",
                                          FileRole::Screenshot, FileContent::of(shot->png),
                                          shot->text));
    }

    net::Response clipboard() {
        auto b = body<FileRef>();
        if (!b) return errorAnswer(b.error());
        auto f = app.store_->File(b->Project, b->File);
        if (!f) return errorAnswer(f.error());
        // Only stored PNG and JPEG files can go to the clipboard.
        if (f->type != "image/png" && f->type != "image/jpeg")
            return errorAnswer(400, notAScreenshotText);
        if (!app.opts_.Clipboard) return errorAnswer(400, clipboardUnavailableText);
        auto copied = app.opts_.Clipboard(bytesOf(f->bytes));
        return copied ? okAnswer() : errorAnswer(copied.error());
    }

    net::Response clipboardImage() {
        if (!app.opts_.Clipboard) return errorAnswer(400, clipboardUnavailableText);
        // A cut body is reported as too large before the signature check could misjudge it.
        if (req.bodyTooLarge) return errorAnswer(400, imageTooLargeText);
        if (!isPNG(req.body)) return errorAnswer(400, badImageText);
        auto copied = app.opts_.Clipboard(bytesOf(req.body));
        return copied ? okAnswer() : errorAnswer(copied.error());
    }

    net::Response saveExport() {
        // bodySink already refused bodies failing this check; repeating it here gives the client
        // the specific error.
        auto checked = checkExport(query("name"), req.headers.get("Content-Type"));
        if (!checked) return errorAnswer(checked.error());
        auto* sink = dynamic_cast<SpoolSink*>(req.sink.get());
        if (!sink || sink->failed()) return errorAnswer(400, badRequestText);
        // bodyTooLarge is passed on so the export store can handle a truncated spool.
        auto url = app.exports_->save(query("name"), req.headers.get("Content-Type"), sink->spool(),
                                      req.bodyTooLarge);
        if (!url) return errorAnswer(url.error());
        net::Response r;
        std::string out = "{\"url\":";
        json::appendString(out, *url);
        net::writeJSONText(r, 200, out + "}\n");
        return r;
    }

    net::Response install() {
        auto started = app.ai_->Install();
        if (!started) return errorAnswer(started.error());
        // 202 with the status JSON, because the installation continues in the background.
        return aiStatus(202);
    }

    net::Response summarize() {
        auto b = body<SummarizeBody>();
        if (!b) return errorAnswer(b.error());
        // A summary may take up to 360 seconds.
        auto text = app.ai_->Summarize(b->Text, b->Mode, b->Engine, net::Deadline::after(360s));
        if (!text) return errorAnswer(text.error());
        std::string out = "{\"text\":";
        json::appendString(out, *text);
        net::Response r;
        net::writeJSONText(r, 200, out + "}\n");
        return r;
    }

    net::Response page() {
        // Only GET serves page files; "/" maps to "/index.html".
        const StudioFile* file = req.method == "GET"
                                     ? findStudioFile(req.path == "/" ? "/index.html" : req.path)
                                     : nullptr;
        net::Response r;
        if (!file) {
            r.status = 404;
            r.headers.set("Content-Type", "text/plain; charset=utf-8");
            r.body = "404 page not found\n";
            return r;
        }
        r.headers.set("Content-Type", file->contentType);
        // The bytes belong to the embedded file table, so no owner is attached.
        r.shared = net::SharedBytes{nullptr, {file->bytes}};
        return r;
    }

    net::Response dispatch() {
        // Any path outside /api/ is served as a page file.
        if (!req.path.starts_with("/api/")) return page();
        const bool get = req.method == "GET";
        const std::string& p = req.path;
        if (p == "/api/info" && get) return info();
        // Any method other than GET creates a project, not only POST.
        if (p == "/api/projects") return get ? answer(app.store_->List()) : createProject();
        if (p == "/api/project") return get ? answer(app.store_->Read(query("id"))) : saveProject();
        if (p == "/api/file" && get) return file();
        if (p == "/api/upload" && !get) return upload();
        if (p == "/api/capture" && !get) return capture();
        if (p == "/api/clipboard" && !get) return clipboard();
        if (p == "/api/clipboard-image" && !get) return clipboardImage();
        if (p == "/api/export") return get ? app.exports_->serve(query("id")) : saveExport();
        if (p == "/api/ai" && get) return aiStatus(200);
        if (p == "/api/ai/install" && !get) return install();
        if (p == "/api/ai/summarize" && !get) return summarize();
        return notFound();
    }
};

Result<std::unique_ptr<App>> App::New(Options options) {
    std::unique_ptr<App> app(new App(std::move(options)));
    // A clock from the options is used if given; otherwise the system clock.
    app->clock_ = app->opts_.clock ? app->opts_.clock : &systemClock();
    // The projects folder must exist before the store opens it.
    TRY(ensurePrivateDir(app->opts_.Root));
    app->store_ = std::make_unique<Store>(app->opts_.Root, *app->clock_);
    // The CSRF token and the cookie name are both new random hex values; the cookie name takes 12
    // hex digits.
    app->secrets_.token = newHexID();
    app->secrets_.cookie = "scribolta_studio_" + newHexID().substr(0, 12);
    app->exports_ = TRY(ExportStore::create(*app->clock_, app->opts_.exportsParent));
    // A service from the options replaces the default one, for example in tests.
    app->ai_ = app->opts_.AI ? app->opts_.AI : std::make_shared<AIService>();

    net::ServerSettings settings;
    settings.readHeaderTimeout = 3s;
    settings.readTimeout = 90s;
    settings.idleTimeout = 30s;
    settings.maxHeaderBytes = 16384;
    // Non-POST requests, and POSTs to other paths, are held to the JSON limit.
    settings.bodyLimit = [](std::string_view method, std::string_view path) -> std::uint64_t {
        if (method != "POST") return maxJsonBodyBytes;
        if (path == "/api/upload") return maxUploadBodyBytes;
        if (path == "/api/export") return maxExportBytes;
        if (path == "/api/clipboard-image") return maxClipboardImageBytes;
        return maxJsonBodyBytes;
    };
    App* self = app.get();
    // The raw pointer stays valid because the destructor calls Close, which closes the server.
    settings.bodySink = [self](const net::Request& head) { return self->bodySink(head); };
    // The page's own files are in memory: a page opening asks for a dozen.
    settings.answerInline = [](const net::Request& request) {
        return request.method == "GET" && !request.path.starts_with("/api/");
    };
    // Port 0 lets the system pick a free port on the loopback address.
    auto server = net::Server::listen("127.0.0.1:0", std::move(settings),
                                      [self](net::Request& r) { return self->handle(r); });
    if (!server) {
        // Otherwise the already created export store would be left open.
        app->exports_->close();
        return std::unexpected(server.error());
    }
    app->server_ = std::move(*server);
    app->secrets_.address = app->server_->localAddress();
    // Set last: until here handle answers 403 and bodySink refuses every body.
    app->ready_ = true;
    return app;
}

App::~App() {
    Close();
}

void App::Close() {
    // call_once makes an explicit Close followed by the destructor run the shutdown only once; the
    // AI service stops first.
    std::call_once(closed_, [this] {
        if (ai_) ai_->Close();
        if (server_) server_->close();
        if (exports_) exports_->close();
    });
}

std::string App::startURL(bool ai) const {
    return "http://" + secrets_.address + "/start?token=" + secrets_.token + (ai ? "&ai=1" : "");
}

std::shared_ptr<net::BodySink> App::bodySink(const net::Request& head) {
    if (!ready_) return std::make_shared<RefusingSink>();
    // Requests other than these two POSTs get no custom sink.
    if (head.method != "POST" || (head.path != "/api/upload" && head.path != "/api/export"))
        return nullptr;
    // A body the gate refuses is never read, let alone stored.
    if (appGate(head, secrets_)) return std::make_shared<RefusingSink>();
    if (head.path == "/api/export") {
        if (!checkExport(net::queryValue(head.query, "name").value_or(""),
                         head.headers.get("Content-Type")))
            return std::make_shared<RefusingSink>();
        return std::make_shared<SpoolSink>();
    }
    // A multipart body without a boundary cannot be parsed, so it is refused.
    auto boundary = net::formBoundary(head.headers.get("Content-Type"));
    if (!boundary) return std::make_shared<RefusingSink>();
    return std::make_shared<UploadSink>(std::move(*boundary));
}

net::Response App::handle(net::Request& request) {
    net::Response r;
    if (!ready_)
        r = errorAnswer(403, invalidHostText);
    else if (auto refused = appGate(request, secrets_))
        r = std::move(*refused);
    else
        r = Routes{*this, request}.dispatch();
    // The security headers go on every response, error answers included.
    setStudioSecurityHeaders(r.headers);
    return r;
}

}  // namespace scribolta::studio
