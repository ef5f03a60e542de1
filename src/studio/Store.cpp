/*
 * Keeps each project in a folder under root_ named by its ID, holding project.json and the
 * uploaded files by their own IDs. Create, List, Read, Save, AddFile and File each hold mu_ for
 * their whole run. They go through read, which parses project.json and caches its metadata with
 * the file's stamp, and through write, which stamps, encodes, size-checks and atomically replaces
 * the file. readForSave uses that cache to skip parsing while the stamp still matches.
 */
#include "studio/Store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>

#include "base/Files.h"
#include "base/Random.h"
#include "base/Utf8.h"

namespace scribolta::studio {

namespace {

constexpr std::string_view projectFileName = "project.json";
// Freeing the blocks of a project.json this large takes about as long as
// writing it: the save returns without waiting for it.
constexpr std::uint64_t removeAsideFrom = 1 << 20;

bool isPageKey(std::string_view key) {
    // One to four digits with no leading zero, so "0" and "07" fail here; n stays below 10,000,
    // and "2001" fails the final range check.
    if (key.empty() || key.size() > 4 || key.front() == '0') return false;
    int n = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 2000;
}

bool isColor(std::string_view c) {
    // A hash and six hex digits in either case, such as "#1a2B3c"; the short "#abc" fails.
    if (c.size() != 7 || c[0] != '#') return false;
    return std::all_of(c.begin() + 1, c.end(), [](char x) {
        return (x >= '0' && x <= '9') || (x >= 'a' && x <= 'f') || (x >= 'A' && x <= 'F');
    });
}

bool isTool(std::string_view t) {
    return t == "pen" || t == "text" || t == "arrow" || t == "highlight";
}

bool isCoordinate(double v) {
    return std::isfinite(v) && v >= -100'000 && v <= 100'000;
}

bool isSupportedType(std::string_view t) {
    return t == "application/pdf" || t == "image/png" || t == "image/jpeg";
}

std::unexpected<Error> refuse(std::string_view text) {
    return failure(std::string(text));
}

// A ".save-" file in a project folder outlives its write only when the
// program was killed during it: every write runs under the store's lock,
// and nothing else writes there. Removing them before the next write keeps
// crashes from piling them up.
void removeSaveLeftovers(const std::string& folder) {
    // Failing to open the folder or to unlink a file is ignored, and the write goes ahead either
    // way.
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d))
        if (std::string_view(e->d_name).starts_with(".save-")) ::unlinkat(::dirfd(d), e->d_name, 0);
    ::closedir(d);
}

}  // namespace

// Null when stat fails. The time is kept in nanoseconds: 2 s and 5 ns give 2,000,000,005.
std::optional<Store::FileStamp> Store::stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{
        static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::uint64_t>(st.st_size),
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

Result<void> validate(const Project& p) {
    const std::size_t pages = p.Pages ? p.Pages->size() : 0;
    // The name is limited in code points, so 100 characters may take up to 400 bytes; notes and
    // summary are limited in bytes.
    auto nameChars = utf8::codePointCount(p.Name);
    if (nameChars < 1 || nameChars > maxNameChars || p.Notes.size() > maxNotesBytes ||
        p.Summary.size() > maxSummaryBytes || pages > maxPages)
        return refuse(badSizesText);
    // Page keys are checked before any mark, so a bad key wins over every mark rule.
    if (p.Pages)
        for (const auto& [key, marks] : *p.Pages)
            if (!isPageKey(key)) return refuse(badPageText);
    // One pass over the marks: the rules after the first are only noted,
    // for the first rule any mark breaks to win over later ones.
    enum class Broken { Tool, Color, Coordinates, Nothing };
    // The enum's order is the priority: broken > X means neither X nor an earlier rule has been
    // seen broken. A bad color in mark 1 and a bad tool in mark 5 set Color, then Tool, and Tool
    // is reported.
    Broken broken = Broken::Nothing;
    std::size_t count = 0;
    if (p.Pages)
        for (const auto& page : *p.Pages)
            for (const Mark& m : page.second) {
                // These limits return at once, ahead of any rule noted so far. count runs across
                // all pages, so the 20,001st mark anywhere fails, and a NaN width fails both
                // comparisons.
                if (++count > maxMarks || m.Points.size() > maxPointsPerMark ||
                    m.Text.size() > maxMarkTextBytes || !(m.Width > 0 && m.Width <= 100))
                    return refuse(badMarkText);
                // At most one rule is noted per mark: a bad tool hides a bad color in the same
                // mark.
                if (broken > Broken::Tool && !isTool(m.Tool))
                    broken = Broken::Tool;
                else if (broken > Broken::Color && !isColor(m.Color))
                    broken = Broken::Color;
                else if (broken > Broken::Coordinates &&
                         !std::ranges::all_of(m.Points, [](const Point& pt) {
                             return isCoordinate(pt.X) && isCoordinate(pt.Y);
                         }))
                    broken = Broken::Coordinates;
            }
    switch (broken) {
        case Broken::Tool:
            return refuse(badToolText);
        case Broken::Color:
            return refuse(badColorText);
        case Broken::Coordinates:
            return refuse(badCoordinatesText);
        case Broken::Nothing:
            return {};
    }
    return {};
}

// Trailing separators go first: "a/b/" gives "b", "C:\x\y.pdf" gives "y.pdf", and a name made only
// of separators gives ".".
std::string baseFileName(std::string_view name) {
    while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
    auto slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (name.empty()) return ".";
    if (name.size() <= maxFileNameBytes) return std::string(name);
    // Cut at a character's start, so that the name stays valid UTF-8.
    std::size_t cut = maxFileNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    // Continuation bytes have the form 10xxxxxx, so stepping back from byte 240 drops a straddling
    // character whole: a two-byte character starting at byte 239 leaves 239 bytes.
    return std::string(name.substr(0, cut));
}

Store::Store(std::string root, const Clock& clock) : root_(std::move(root)), clock_(clock) {}

Result<std::string> Store::dir(std::string_view id) const {
    if (!isHexID(id)) return refuse(badProjectText);
    return root_ + "/" + std::string(id);
}

Result<Project> Store::read(std::string_view id) {
    auto folder = TRY(dir(id));
    const std::string path = folder + "/" + std::string(projectFileName);
    // The stamp is taken before the read. If the file is replaced in between, the cached stamp is
    // the old file's, so readForSave sees a mismatch and parses again.
    auto before = stampOf(path);
    auto text = TRY(readFile(path, maxProjectBytes + 1));
    auto p = TRY(
        decodeProject(std::string_view(reinterpret_cast<const char*>(text.data()), text.size())));
    remember(std::string(id), before, p);
    return p;
}

Result<Project> Store::readForSave(std::string_view id) {
    auto folder = TRY(dir(id));
    auto it = known_.find(std::string(id));
    // Parsing 4 MiB to learn a revision and the file list would cost more
    // than the save itself; the file's stamp tells whether what we know is
    // still what is stored.
    if (it != known_.end() &&
        stampOf(folder + "/" + std::string(projectFileName)) == it->second.stamp)
        return it->second.meta;
    return read(id);
}

void Store::remember(const std::string& id, const std::optional<FileStamp>& stamp,
                     const Project& p) {
    if (!stamp) {
        known_.erase(id);
        return;
    }
    // Pages stays unset and Notes and Summary stay empty; Save takes all three from the edited
    // project anyway.
    Known k{*stamp, {}};
    k.meta.ID = p.ID;
    k.meta.Name = p.Name;
    k.meta.Revision = p.Revision;
    k.meta.Updated = p.Updated;
    k.meta.Document = p.Document;
    k.meta.Shots = p.Shots;
    known_.insert_or_assign(id, std::move(k));
}

void Store::removeLater(std::string path) {
    if (path.empty()) return;
    try {
        removal_ = std::jthread([path = std::move(path)] { ::unlink(path.c_str()); });
    } catch (const std::system_error&) {
        ::unlink(path.c_str());  // no thread to be had
    }
}

Result<void> Store::write(Project& project) {
    auto folder = TRY(dir(project.ID));
    // Set on the caller's project before encoding, so the stored text and the returned project
    // carry the same time.
    project.Updated = clock_.unixMillis();
    auto text = TRY(encodeProject(project));
    if (text.size() > maxProjectBytes) return refuse(tooManyMarksText);
    if (removal_.joinable()) removal_.join();
    removeSaveLeftovers(folder);
    const std::string path = folder + "/" + std::string(projectFileName);
    auto written = atomicFileSettingAside(path, asBytes(text), removeAsideFrom);
    // The cache is updated before the error check: a failed write erases the entry, so the next
    // save parses what is on disk.
    remember(project.ID, written ? stampOf(path) : std::nullopt, project);
    if (!written) return std::unexpected(written.error());
    removeLater(std::move(*written));
    return {};
}

Result<Project> Store::Create(std::string_view name) {
    std::lock_guard lock(mu_);
    auto chars = utf8::codePointCount(name);
    if (chars < 1 || chars > maxNameChars) return refuse(badNameText);
    Project p;
    p.ID = newHexID();
    p.Name = std::string(name);
    p.Revision = 1;
    p.Updated = clock_.unixMillis();
    p.Pages.emplace();
    p.Shots.emplace();
    auto folder = TRY(dir(p.ID));
    if (::mkdir(folder.c_str(), 0700) != 0) return fileError("mkdir", folder, errno);
    TRY(write(p));
    return p;
}

Result<std::vector<Project>> Store::List() {
    std::lock_guard lock(mu_);
    DIR* d = ::opendir(root_.c_str());
    if (!d) return fileError("open", root_, errno);
    std::vector<Project> out;
    while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        // Names that are not IDs, entries that are not folders (links are followed) and projects
        // that fail to read or parse are all skipped silently.
        if (!isHexID(name)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, 0) != 0 || !S_ISDIR(st.st_mode)) continue;
        auto p = read(name);
        if (!p) continue;
        // A listing carries only the summary fields; the unset pages and shots are encoded as
        // null.
        p->Pages.reset();
        p->Shots.reset();
        p->Notes.clear();
        p->Summary.clear();
        out.push_back(std::move(*p));
    }
    ::closedir(d);
    // Newest first. The sort is not stable, so ties come out in any order.
    std::ranges::sort(out,
                      [](const Project& a, const Project& b) { return a.Updated > b.Updated; });
    return out;
}

Result<Project> Store::Read(std::string_view id) {
    std::lock_guard lock(mu_);
    return read(id);
}

SaveOutcome Store::Save(Project edited) {
    std::lock_guard lock(mu_);
    auto stored = readForSave(edited.ID);
    if (!stored) return {std::unexpected(stored.error()), std::nullopt};
    // A window that loaded revision 7 can save once, making it 8; it must take the returned
    // revision before it saves again.
    if (edited.Revision != stored->Revision) {
        // The conflict hands back the whole stored project, not what a save
        // needs of it.
        auto whole = read(edited.ID);
        // If the full read fails, the metadata that readForSave found is handed back instead.
        return {failure(std::string(conflictText), ErrorKind::Stale),
                whole ? std::move(*whole) : std::move(*stored)};
    }
    // This runs after the revision check, so a stale window gets the conflict even when its data
    // is also invalid.
    if (auto valid = validate(edited); !valid)
        return {std::unexpected(valid.error()), std::nullopt};
    // Document and Shots stay as stored. Name, Pages, Notes and Summary come from the edit, and
    // unset pages become an empty map.
    Project next = std::move(*stored);
    next.ID = edited.ID;
    next.Name = std::move(edited.Name);
    next.Pages = edited.Pages ? std::move(edited.Pages) : studio::Pages{};
    next.Notes = std::move(edited.Notes);
    next.Summary = std::move(edited.Summary);
    next.Revision += 1;
    if (auto written = write(next); !written)
        return {std::unexpected(written.error()), std::nullopt};
    return {std::move(next), std::nullopt};
}

Result<Project> Store::AddFile(std::string_view id, std::string_view fileName,
                               std::string_view contentType, FileRole role, FileContent content,
                               std::string_view text) {
    std::lock_guard lock(mu_);
    auto p = TRY(read(id));
    // Sizes run from 8 to 41,943,040 bytes (40 MiB), both inclusive. The project is read first, so
    // a bad ID is refused before these checks.
    if (content.size < minFileBytes || content.size > maxFileBytes) return refuse(badFileSizeText);
    if (!isSupportedType(contentType)) return refuse(badFileTypeText);
    if (p.Shots->size() >= maxShots) return refuse(tooManyShotsText);

    studio::File f{newHexID(), baseFileName(fileName), std::string(contentType)};
    auto path = TRY(dir(id)) + "/" + f.ID;
    if (content.fd >= 0)
        TRY(atomicFileFrom(path, content.fd, content.size));
    else
        TRY(atomicFile(path, content.bytes));

    if (role == FileRole::Screenshot) {
        p.Shots->push_back({f, f.Name, std::string(text), clock_.unixMillis()});
    } else {
        // The previous document's bytes stay; its annotations go with it.
        p.Document = f;
        p.Pages.emplace();
    }
    // Any window still at the old revision gets a conflict on its next save.
    p.Revision += 1;
    TRY(write(p));
    return p;
}

Result<StoredFile> Store::File(std::string_view projectID, std::string_view fileID) {
    std::lock_guard lock(mu_);
    if (!isHexID(fileID)) return refuse(badFileIDText);
    auto p = TRY(read(projectID));
    std::optional<std::string> type;
    // Only a file the project lists is served, so a replaced document's bytes, which stay on disk,
    // are not. Of several matches, the last one wins.
    if (p.Document && p.Document->ID == fileID) type = p.Document->Type;
    for (const auto& shot : *p.Shots)
        if (shot.File.ID == fileID) type = shot.File.Type;
    if (!type) return refuse(fileMissingText);
    auto bytes = TRY(readFile(TRY(dir(projectID)) + "/" + std::string(fileID), maxFileBytes));
    return StoredFile{std::string(bytes.begin(), bytes.end()), *type};
}

}  // namespace scribolta::studio
