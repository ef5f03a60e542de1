/*
 * Keeps exported downloads as files in a private temporary folder, each under a random id mapped
 * to its path, download name, media type and expiry. save validates, prunes, writes the body and
 * returns the download address; serve opens the file for an id; close deletes the folder. Every
 * map access holds one mutex.
 */
#include "studio/ExportStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "base/Files.h"
#include "base/Random.h"
#include "base/Utf8.h"

namespace scribolta::studio {

namespace {

struct Kind {
    std::string_view type;
    std::string_view ending;
};

// Each accepted media type with the ending the name must carry; checkExport needs both from the
// same row.
constexpr Kind kinds[] = {
    {"application/pdf", ".pdf"},
    {"application/json", ".scribolta"},
    {"image/png", ".png"},
    {"text/html", ".html"},
};

// Drops parameters and surrounding blanks and lowercases, so "Image/PNG ; x=1" gives "image/png".
std::string mediaType(std::string_view contentType) {
    auto type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    return utf8::toLower(type);
}

// Characters that may appear unescaped in an RFC 5987 extended filename value.
bool isAttrChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // A write interrupted by a signal is retried; a zero-byte write counts as failure so the
        // loop cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

Result<void> checkExport(std::string_view name, std::string_view contentType) {
    // The name must be 1 to 200 bytes with no slash, backslash, CR, LF or NUL; the explicit length
    // 5 keeps the NUL in the set.
    if (name.empty() || name.size() > 200 ||
        name.find_first_of(std::string_view("/\\\r\n\0", 5)) != std::string_view::npos)
        return failure(std::string(badExportNameText));
    auto type = mediaType(contentType);
    auto lowered = utf8::toLower(name);
    for (const auto& k : kinds)
        if (type == k.type && lowered.ends_with(k.ending)) return {};
    return failure(std::string(badExportFormatText));
}

std::string contentDisposition(std::string_view name) {
    // Printable ASCII goes into a quoted filename with quotes and backslashes escaped. Anything
    // else is percent-encoded byte by byte, so "é" (UTF-8 C3 A9) becomes %C3%A9.
    bool plain = std::ranges::all_of(name, [](char c) { return c >= 0x20 && c < 0x7f; });
    if (plain) {
        std::string out = "attachment; filename=\"";
        for (char c : name) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out + "\"";
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "attachment; filename*=utf-8''";
    for (unsigned char c : name) {
        if (isAttrChar(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

Result<std::unique_ptr<ExportStore>> ExportStore::create(const Clock& clock, std::string parent) {
    if (parent.empty()) {
        std::error_code ec;
        parent = std::filesystem::temp_directory_path(ec).string();
        if (ec) parent = "/tmp";
    }
    // mkdir fails with EEXIST on a name already taken, so up to 16 random names are tried; mode
    // 0700 keeps the folder to the user.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string dir = parent + "/scribolta-exports-" + randomDigits(12);
        if (::mkdir(dir.c_str(), 0700) == 0)
            return std::unique_ptr<ExportStore>(new ExportStore(dir, clock));
        if (errno != EEXIST) return fileError("mkdir", dir, errno);
    }
    return fileError("mkdir", parent + "/scribolta-exports-", EEXIST);
}

ExportStore::~ExportStore() {
    close();
}

void ExportStore::removeLocked(std::map<std::string, ExportFile>::iterator it) {
    ::unlink(it->second.path.c_str());
    files_.erase(it);
}

Result<std::string> ExportStore::save(std::string_view name, std::string_view contentType,
                                      const net::Spool& body, bool tooLarge) {
    TRY(checkExport(name, contentType));
    std::lock_guard lock(mu_);
    if (closed_) return fileError("open", root_, ENOENT);
    const auto now = clock_.now();
    for (auto it = files_.begin(); it != files_.end();)
        if (it->second.expires < now)
            removeLocked(it++);
        else
            ++it;
    // Evicts the entry that expires first until there is room, so after the insert the store holds
    // at most maxExports files.
    while (files_.size() >= maxExports)
        removeLocked(
            std::ranges::min_element(files_, {}, [](const auto& e) { return e.second.expires; }));

    std::string id = newHexID();
    std::string path = root_ + "/" + id;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fileError("open", path, errno);
    auto abandon = [&](std::unexpected<Error> error) {
        if (fd >= 0) ::close(fd);
        ::unlink(path.c_str());
        return error;
    };
    // The file already exists here, so an oversized body is refused through abandon, which closes
    // and unlinks it.
    if (tooLarge || body.size() > maxExportBytes)
        return abandon(failure(std::string(exportTooLargeText)));
    bool copied =
        body.inFile() ? copyFileBytes(body.fd(), fd, body.size()) : writeAll(fd, body.memory());
    if (!copied) return abandon(fileError("write", path, errno));
    // Close is checked because a write error can surface only then; fd is cleared so abandon does
    // not close it twice.
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return abandon(fileError("close", path, errno));
    // The entry is registered only after the bytes are fully written, so serve never finds a
    // partial file.
    files_[id] = {path, std::string(name), mediaType(contentType), now + exportLifetime};
    return "/api/export?id=" + id;
}

net::Response ExportStore::serve(std::string_view id) {
    net::Response r;
    auto notFound = [&](std::string_view text) {
        r.status = 404;
        r.headers.set("Content-Type", "text/plain; charset=utf-8");
        r.body = std::string(text) + "\n";
        return r;
    };
    std::unique_lock lock(mu_);
    auto it = files_.find(std::string(id));
    // An entry whose expiry has passed is treated as gone even before the next save prunes it.
    if (it == files_.end() || clock_.now() > it->second.expires) return notFound(exportExpiredText);
    int fd = ::open(it->second.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return notFound(exportMissingText);
    // Copied under the lock, as a later save may erase the entry once the lock is released; the
    // open descriptor keeps the file readable even after it is unlinked.
    ExportFile file = it->second;
    lock.unlock();
    r.headers.set("Content-Type", file.kind);
    r.headers.set("Content-Disposition", contentDisposition(file.name));
    r.file = net::FileBody{file.path, net::ownDescriptor(fd), false};
    return r;
}

void ExportStore::close() {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    files_.clear();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

}  // namespace scribolta::studio
