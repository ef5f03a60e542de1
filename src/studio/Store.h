#pragma once
// The projects folder: one folder per project, named by its ID, holding
// project.json and the uploaded files by their IDs. Every write is an atomic
// replacement; a revision number tells a save from a stale window apart.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/Clock.h"
#include "base/Error.h"
#include "studio/Project.h"

namespace scribolta::studio {

inline constexpr std::size_t maxProjectBytes = 4'194'304;
inline constexpr std::size_t maxNameChars = 100;
inline constexpr std::size_t maxNotesBytes = 200'000;
inline constexpr std::size_t maxSummaryBytes = 100'000;
inline constexpr std::size_t maxPages = 2000;
inline constexpr std::size_t maxMarks = 20'000;
inline constexpr std::size_t maxPointsPerMark = 8192;
inline constexpr std::size_t maxMarkTextBytes = 3000;
inline constexpr std::uint64_t minFileBytes = 8;
inline constexpr std::uint64_t maxFileBytes = 41'943'040;
inline constexpr std::size_t maxShots = 200;
inline constexpr std::size_t maxFileNameBytes = 240;

inline constexpr std::string_view badProjectText = "Progetto non valido";
inline constexpr std::string_view badNameText = "Inserisci un nome progetto fino a 100 caratteri";
inline constexpr std::string_view tooManyMarksText = "Il progetto contiene troppe annotazioni";
inline constexpr std::string_view conflictText =
    "Il progetto è stato modificato in un'altra finestra. Riaprilo prima di salvare";
inline constexpr std::string_view badSizesText = "Dimensioni progetto non valide";
inline constexpr std::string_view badPageText = "Pagina non valida";
inline constexpr std::string_view badMarkText = "Annotazione non valida";
inline constexpr std::string_view badToolText = "Strumento non valido";
inline constexpr std::string_view badColorText = "Colore non valido";
inline constexpr std::string_view badCoordinatesText = "Coordinate non valide";
inline constexpr std::string_view badFileSizeText = "File vuoto o maggiore di 40 MB";
inline constexpr std::string_view badFileTypeText = "Sono supportati PDF, PNG e JPG";
inline constexpr std::string_view tooManyShotsText = "Limite di 200 schermate per progetto";
inline constexpr std::string_view badFileIDText = "File non valido";
inline constexpr std::string_view fileMissingText = "File non presente nel progetto";

// The bytes of an added file: in memory, or the first `size` bytes of an
// open file (a large upload that never passes through memory).
struct FileContent {
    std::span<const std::uint8_t> bytes;
    int fd = -1;
    std::uint64_t size = 0;

    static FileContent of(std::span<const std::uint8_t> b) { return {b, -1, b.size()}; }
    static FileContent of(std::string_view s) {
        return of({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
    }
};

enum class FileRole : bool { Document, Screenshot };

struct StoredFile {
    std::string bytes;
    std::string type;
};

// A save refused for its revision hands back what is stored.
struct SaveOutcome {
    Result<Project> project;
    std::optional<Project> stored;  // set with the conflict error
};

class Store {
  public:
    explicit Store(std::string root, const Clock& clock = systemClock());

    Result<Project> Create(std::string_view name);
    Result<std::vector<Project>> List();
    Result<Project> Read(std::string_view id);
    // The edited project is taken over: its pages become the stored ones.
    SaveOutcome Save(Project edited);
    Result<Project> AddFile(std::string_view id, std::string_view fileName,
                            std::string_view contentType, FileRole role, FileContent content,
                            std::string_view text);
    Result<StoredFile> File(std::string_view projectID, std::string_view fileID);

    const std::string& root() const { return root_; }

  private:
    // What identifies one version of project.json: a write replaces the
    // file, so its inode changes with every write, ours or anyone's.
    struct FileStamp {
        std::uint64_t dev = 0, ino = 0, size = 0;
        std::int64_t mtimeNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    // A project as last read or written, without its pages: all that a save
    // takes from the stored project.
    struct Known {
        FileStamp stamp;
        Project meta;
    };

    Result<std::string> dir(std::string_view id) const;
    Result<Project> read(std::string_view id);
    // The stored project for a save; its pages may be left out.
    Result<Project> readForSave(std::string_view id);
    Result<void> write(Project& project);
    static std::optional<FileStamp> stampOf(const std::string& path);
    void remember(const std::string& id, const std::optional<FileStamp>& stamp, const Project& p);
    // Removes a replaced project.json on a thread of its own; the next write
    // waits for it first.
    void removeLater(std::string path);

    std::mutex mu_;
    std::string root_;
    const Clock& clock_;
    std::map<std::string, Known> known_;
    std::jthread removal_;  // joined by the next write, and on destruction
};

// The checks of an edited project, first failing rule first.
Result<void> validate(const Project& project);

// The last element of an uploaded name, folders of either kind dropped, cut
// to its first 240 bytes.
std::string baseFileName(std::string_view name);

}  // namespace scribolta::studio
