#pragma once
// The studio server: the studio page and its JSON API over the project
// store, the export downloads and the local AI, on a loopback port that only
// the browser opened from the toolbar gets through.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "base/Clock.h"
#include "base/Error.h"
#include "net/HttpServer.h"
#include "studio/AppAIService.h"
#include "studio/AppGate.h"
#include "studio/ExportStore.h"
#include "studio/Store.h"

namespace scribolta::studio {

inline constexpr std::string_view studioVersion = "1.9.0";
inline constexpr std::uint64_t maxJsonBodyBytes = 4'194'304;
inline constexpr std::uint64_t maxUploadBodyBytes = 42'991'616;
inline constexpr std::uint64_t maxUploadFileBytes = 41'943'041;
inline constexpr std::uint64_t maxClipboardImageBytes = 41'943'040;

inline constexpr std::string_view notAvailableText = "Funzione non disponibile";
inline constexpr std::string_view badRequestText = "Richiesta non valida";
inline constexpr std::string_view captureUnavailableText =
    "Cattura disponibile dalla barra Windows";
inline constexpr std::string_view clipboardUnavailableText =
    "Copia disponibile dalla barra Windows";
inline constexpr std::string_view notAScreenshotText = "Seleziona una schermata";
inline constexpr std::string_view badImageText = "Immagine non valida";
inline constexpr std::string_view imageTooLargeText = "Immagine non valida o troppo grande";

// A desktop screenshot as PNG with the texts of the notes on it.
struct CaptureShot {
    std::string png;
    std::string text;
};

struct Options {
    std::string Root;  // the projects folder
    // None disables /api/capture.
    std::function<Result<CaptureShot>()> Capture;
    // None disables the clipboard endpoints.
    std::function<Result<void>(std::span<const std::uint8_t> image)> Clipboard;
    // Receives the AI engine's diagnostic output; the desktop passes none.
    std::function<void(std::string_view)> AIDiagnostic;
    // The local AI; none answers that it is not available.
    std::shared_ptr<AIService> AI;
    const Clock* clock = nullptr;  // the system clock when none
    std::string exportsParent;     // the system's temporary folder when empty
};

class App {
  public:
    static Result<std::unique_ptr<App>> New(Options options);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Closes the AI engine, the server and the export store. Idempotent.
    void Close();

    // "127.0.0.1:" and the port.
    const std::string& address() const { return secrets_.address; }
    std::uint16_t port() const { return server_->port(); }
    const std::string& token() const { return secrets_.token; }
    const std::string& cookieName() const { return secrets_.cookie; }
    // The one-time address the desktop opens in the browser.
    std::string startURL(bool ai) const;

    Store& store() { return *store_; }
    ExportStore& exports() { return *exports_; }

    struct Routes;

  private:
    App(Options options) : opts_(std::move(options)) {}
    net::Response handle(net::Request& request);
    std::shared_ptr<net::BodySink> bodySink(const net::Request& head);

    Options opts_;
    const Clock* clock_ = nullptr;
    std::unique_ptr<Store> store_;
    std::unique_ptr<ExportStore> exports_;
    std::shared_ptr<AIService> ai_;
    std::unique_ptr<net::Server> server_;
    AppSecrets secrets_;
    std::once_flag closed_;
    // Set once the address is known: the gate compares with it.
    std::atomic<bool> ready_{false};
};

}  // namespace scribolta::studio
