#pragma once
// Export downloads: the page uploads a file it built, and the browser fetches
// it back from a short-lived address, as an ordinary download with a proper
// name. The files wait in a private temporary folder for ten minutes at most,
// four at a time.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/Clock.h"
#include "base/Error.h"
#include "net/Http.h"
#include "net/Spool.h"

namespace scribolta::studio {

inline constexpr std::uint64_t maxExportBytes = 146'800'640;
inline constexpr std::size_t maxExports = 4;
inline constexpr std::chrono::seconds exportLifetime{600};

inline constexpr std::string_view badExportNameText = "Nome export non valido";
inline constexpr std::string_view badExportFormatText = "Formato export non valido";
inline constexpr std::string_view exportTooLargeText = "Export troppo grande: massimo 140 MB";
inline constexpr std::string_view exportExpiredText =
    "Esporta nuovamente il file: il download è scaduto";
inline constexpr std::string_view exportMissingText = "Esporta nuovamente il file";

// The checks of an export's name and media type (parameters ignored).
Result<void> checkExport(std::string_view name, std::string_view contentType);

// "attachment" with the file name quoted, or in the encoding of RFC 2231
// when it is not plain printable ASCII.
std::string contentDisposition(std::string_view name);

class ExportStore {
  public:
    // Creates the folder "scribolta-exports-" and random digits in the
    // system's temporary folder (or in `parent`), owner-only.
    static Result<std::unique_ptr<ExportStore>> create(const Clock& clock = systemClock(),
                                                       std::string parent = {});
    ~ExportStore();

    // Stores the body and returns "/api/export?id=" and the new ID. A body
    // cut at its limit (`tooLarge`) is refused; nothing stays on disk after
    // any error.
    Result<std::string> save(std::string_view name, std::string_view contentType,
                             const net::Spool& body, bool tooLarge);
    // The download, or a 404 with its plain text.
    net::Response serve(std::string_view id);
    // Removes the folder and everything in it. Idempotent.
    void close();

    const std::string& root() const { return root_; }

  private:
    struct ExportFile {
        std::string path;
        std::string name;
        std::string kind;
        Clock::TimePoint expires;
    };

    ExportStore(std::string root, const Clock& clock) : root_(std::move(root)), clock_(clock) {}
    void removeLocked(std::map<std::string, ExportFile>::iterator it);

    std::mutex mu_;
    std::string root_;
    const Clock& clock_;
    std::map<std::string, ExportFile> files_;
    bool closed_ = false;
};

}  // namespace scribolta::studio
