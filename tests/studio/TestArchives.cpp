#include "TestArchives.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/sha.h>

#include <fstream>
#include <sstream>

#include "base/Hex.h"

namespace scribolta::studio::testing {

void writeArchive(const std::string& path, ArchiveFormat format,
                  const std::vector<TestEntry>& entries) {
    archive* a = archive_write_new();
    if (format == ArchiveFormat::Zip) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
        if (format == ArchiveFormat::TarGz) archive_write_add_filter_gzip(a);
    }
    archive_write_open_filename(a, path.c_str());
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        switch (e.type) {
            case EntryType::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_perm(entry, 0755);
                archive_entry_set_size(
                    entry, e.declared.value_or(static_cast<std::int64_t>(e.content.size())));
                break;
            case EntryType::Link:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_perm(entry, 0777);
                archive_entry_set_symlink(entry, e.content.c_str());
                break;
            case EntryType::Folder:
                archive_entry_set_filetype(entry, AE_IFDIR);
                archive_entry_set_perm(entry, 0755);
                break;
        }
        archive_write_header(a, entry);
        if (e.type == EntryType::File) archive_write_data(a, e.content.data(), e.content.size());
        archive_write_finish_entry(a);
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

std::string sha256Hex(const std::string& bytes) {
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return hexEncode(std::span<const std::uint8_t>(digest, sizeof digest));
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeWholeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

}  // namespace scribolta::studio::testing
