#pragma once
// Runtime archives built in the tests with libarchive's writer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scribolta::studio::testing {

enum class EntryType { File, Link, Folder };
enum class ArchiveFormat { Zip, TarGz, Tar };

struct TestEntry {
    std::string name;
    std::string content;  // a link's target for links
    EntryType type = EntryType::File;
    // The size written in the entry's header; the writer pads the data with
    // zeros up to it.
    std::optional<std::int64_t> declared{};
};

inline TestEntry file(std::string name, std::string content) {
    return {std::move(name), std::move(content)};
}
inline TestEntry link(std::string name, std::string target) {
    return {std::move(name), std::move(target), EntryType::Link};
}

void writeArchive(const std::string& path, ArchiveFormat format,
                  const std::vector<TestEntry>& entries);

// SHA-256 of bytes in lower-case hexadecimal.
std::string sha256Hex(const std::string& bytes);
std::string readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::string& content);

}  // namespace scribolta::studio::testing
