/*
 * Unpacks only the engine's programs and shared libraries from a release archive, using libarchive
 * for ZIP and gzip-compressed tar. Each entry is reduced to the last element of its name and
 * filtered by isRuntimeFile. A regular file is read whole into a buffer and written with
 * atomicFile. A symbolic link is recreated only toward another taken name. The result reports the
 * server program found, preferring llama-server over the combined llama. Size limits are checked
 * per entry and as a running total.
 */
#include "studio/AIRuntimeArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "base/Files.h"

namespace scribolta::studio {
namespace {

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

// Only ASCII A–Z change, so "LLAMA-SERVER.EXE" becomes "llama-server.exe" and other bytes pass
// through untouched.
std::string lowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// "bin/llama-server/" gives "llama-server", "a\\b.dll" gives "b.dll", and a name made only of
// slashes gives "".
std::string_view lastElement(std::string_view name) {
    while (!name.empty() && name.back() == '/') name.remove_suffix(1);
    auto slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool isServer(std::string_view lower) {
    return lower == "llama-server" || lower == "llama-server.exe";
}
bool isCombined(std::string_view lower) {
    return lower == "llama" || lower == "llama.exe";
}

// libarchive may have no message; a fixed text is used then.
std::unexpected<Error> archiveError(archive* a) {
    const char* text = archive_error_string(a);
    return failure(text ? text : "Archivio runtime non valido");
}

// A link stays inside the folder only when its target is the plain name of
// another file that is unpacked too.
bool isSafeLinkTarget(std::string_view target) {
    // "libggml.so.1" passes; "../x.so" fails on the slash; "notes.txt" fails isRuntimeFile.
    return !target.empty() && target != "." && target != ".." &&
           target.find('/') == std::string_view::npos &&
           target.find('\\') == std::string_view::npos && isRuntimeFile(target);
}

// The link is made under a temporary name and renamed over path, so an existing file is replaced
// in one step; a leftover temporary from an earlier attempt is removed first.
Result<void> placeLink(const std::string& path, const char* target) {
    std::string tmp = path + ".link";
    ::unlink(tmp.c_str());
    if (::symlink(target, tmp.c_str()) != 0) return fileError("symlink", tmp, errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fileError("rename", tmp, err);
    }
    return {};
}

}  // namespace

// "libfoo.so.0.1" matches through ".so."; "README" matches nothing.
bool isRuntimeFile(std::string_view name) {
    std::string lower = lowerCase(name);
    std::string_view l = lower;
    return isServer(l) || isCombined(l) || l.ends_with(".dll") || l.ends_with(".so") ||
           l.find(".so.") != std::string_view::npos;
}

Result<RuntimeFound> extractRuntime(const std::string& archivePath, const std::string& folder,
                                    const RuntimeLimits& limits) {
    // The reader is freed on every return path.
    ArchivePtr a(archive_read_new(), &archive_read_free);
    // The seekable reader takes sizes from the central directory, which
    // streamed ZIP entries leave out of their local headers.
    archive_read_support_format_zip_seekable(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_filter_gzip(a.get());
    // Reads in 64 KiB blocks.
    if (archive_read_open_filename(a.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK)
        return archiveError(a.get());
    TRY(ensurePrivateDir(folder));

    RuntimeFound found;
    std::uint64_t total = 0;
    std::vector<std::uint8_t> content;
    for (;;) {
        archive_entry* entry = nullptr;
        // A header with a warning is still processed; only codes below ARCHIVE_WARN abort.
        int rc = archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF) break;
        if (rc < ARCHIVE_WARN) return archiveError(a.get());
        const char* rawName = archive_entry_pathname(entry);
        std::string name(lastElement(rawName ? rawName : ""));
        std::string lower = lowerCase(name);
        auto type = archive_entry_filetype(entry);
        // Skipped entries are never read; libarchive passes over their data at the next header.
        if (type == AE_IFDIR || !isRuntimeFile(name)) continue;
        std::string path = folder + "/" + name;

        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target || !isSafeLinkTarget(target)) return failure("Archivio runtime non valido");
            TRY(placeLink(path, target));
        } else {
            // Hard links and special files have no place in a release.
            if (type != AE_IFREG || archive_entry_hardlink(entry))
                return failure("Archivio runtime non valido");
            // An entry without a declared size is refused, since the limits and the length check
            // need one.
            la_int64_t declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
            if (declared < 0) return failure("Archivio incompleto");
            auto size = static_cast<std::uint64_t>(declared);
            // With the default limits, three 90 MiB entries bring the total to 270 MiB and pass; a
            // fourth would reach 360 MiB and fails. Both bounds are small, so the sum cannot
            // overflow.
            if (size > limits.entryBytes || total + size > limits.totalBytes)
                return failure("Archivio runtime troppo grande");
            total += size;
            // One byte more than declared is read, to tell a longer entry.
            content.resize(size + 1);
            std::size_t got = 0;
            for (;;) {
                la_ssize_t n =
                    archive_read_data(a.get(), content.data() + got, content.size() - got);
                if (n < 0) {
                    // libarchive only warns when an entry's data and its
                    // declared size disagree.
                    if (n == ARCHIVE_WARN && got != size) return failure("Archivio incompleto");
                    return archiveError(a.get());
                }
                if (n == 0) break;
                got += static_cast<std::size_t>(n);
                // A full buffer means size+1 bytes were read, so the entry is longer than declared
                // and the check below fails.
                if (got == content.size()) break;
            }
            if (got != size) return failure("Archivio incompleto");
            // Only the declared bytes are written, never the extra probe byte.
            TRY(atomicFile(path, std::span<const std::uint8_t>(content.data(), size)));
        }

        // A link named as a server is recorded too, but chmod would act on its target, so it is
        // skipped.
        if (isServer(lower) || isCombined(lower)) {
            if (type != AE_IFLNK && ::chmod(path.c_str(), 0700) != 0)
                return fileError("chmod", path, errno);
            if (isServer(lower)) {
                // llama-server always wins, even when it comes after llama; llama counts only
                // while nothing has been found yet.
                found = {path, false};
            } else if (found.serverPath.empty()) {
                found = {path, true};
            }
        }
    }
    // Files already written stay in the folder when no server program was found.
    if (found.serverPath.empty()) return failure("Motore AI non presente nel pacchetto verificato");
    return found;
}

}  // namespace scribolta::studio
