/*
 * Tests extractRuntime, which unpacks a runtime archive into a flat folder that keeps the server
 * program and its libraries. Each test writes a ZIP, tar.gz or plain tar archive through the local
 * extract helper into a fresh TempDir. It then checks the returned Result: the chosen server path
 * and serve flag, the files and links left in the runtime folder with their modes, or the exact
 * error text. Most tests loop over both compressed formats under SCOPED_TRACE, so a failure names
 * its format. The limit tests use small RuntimeLimits, a large declared entry size, or ZIP headers
 * patched on disk.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "TestArchives.h"
#include "studio/AIRuntimeArchive.h"
#include "support/Matchers.h"
#include "support/TempDir.h"

namespace scribolta::studio {
namespace {

using scribolta::testing::ErrorIs;
using scribolta::testing::Succeeds;
using scribolta::testing::TempDir;
using testing::ArchiveFormat;
using testing::file;
using testing::link;
using testing::TestEntry;
using ::testing::UnorderedElementsAre;

// Every test that should behave the same for either compressed format runs once for each entry
// here.
constexpr ArchiveFormat bothFormats[] = {ArchiveFormat::Zip, ArchiveFormat::TarGz};

// Serves both as the SCOPED_TRACE label and as the extension of the archive's file name.
std::string formatName(ArchiveFormat f) {
    return f == ArchiveFormat::Zip ? "zip" : "tar.gz";
}

// Lists only the top level of dir, not recursively, so a subfolder left by extraction would appear
// as its own name; this is how the tests see that entry paths were flattened.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    return names;
}

// Writes the entries as dir/runtime.<ext> and extracts them into dir/runtime, with the default
// RuntimeLimits unless a test passes smaller ones.
Result<RuntimeFound> extract(const TempDir& dir, ArchiveFormat format,
                             const std::vector<TestEntry>& entries,
                             const RuntimeLimits& limits = {}) {
    std::string archive = dir.file("runtime." + formatName(format));
    testing::writeArchive(archive, format, entries);
    return extractRuntime(archive, dir.file("runtime"), limits);
}

// Only the entries inside the bin folder land directly in runtime, even though bin sits under
// build; README, the model and LICENSE outside bin are left out.
TEST(ExtractRuntime, TakesTheServerAndLibrariesFromAnyFolderAndRecreatesTheirLinks) {
    for (auto format : bothFormats) {
        SCOPED_TRACE(formatName(format));
        TempDir dir;
        auto found = extract(dir, format,
                             {{"build/", "", testing::EntryType::Folder},
                              file("build/bin/llama-server", "server program"),
                              file("build/bin/libllama.so", "llama library"),
                              file("build/bin/libggml-base.so.0.9.4", "ggml library"),
                              link("build/bin/libggml-base.so.0", "libggml-base.so.0.9.4"),
                              link("build/bin/libggml-base.so", "libggml-base.so.0"),
                              file("build/README.md", "read me"),
                              file("build/models/ggml-vocab.gguf", "a model"),
                              file("LICENSE", "licence")});
        ASSERT_THAT(found, Succeeds());
        std::string runtime = dir.file("runtime");
        EXPECT_EQ(found->serverPath, runtime + "/llama-server");
        // serve stays false because a dedicated llama-server was found; it is true only when the
        // combined program has to be used.
        EXPECT_FALSE(found->serve);
        EXPECT_THAT(namesIn(runtime),
                    UnorderedElementsAre("llama-server", "libllama.so", "libggml-base.so.0.9.4",
                                         "libggml-base.so.0", "libggml-base.so"));
        EXPECT_EQ(testing::readWholeFile(runtime + "/llama-server"), "server program");
        // This read follows two links, libggml-base.so to .so.0 to .so.0.9.4, so the content shows
        // that the chain resolves inside the folder.
        EXPECT_EQ(testing::readWholeFile(runtime + "/libggml-base.so"), "ggml library");
        // The link is recreated as a link with its relative target as written, not copied as a
        // file.
        EXPECT_EQ(std::filesystem::read_symlink(runtime + "/libggml-base.so.0").string(),
                  "libggml-base.so.0.9.4");
        struct stat st {};
        ASSERT_EQ(::stat(found->serverPath.c_str(), &st), 0);
        // Owner-only permissions are expected on the server program and on the runtime folder
        // itself.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_EQ(::stat(runtime.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

TEST(ExtractRuntime, PrefersTheServerOverTheCombinedProgramInAnyOrder) {
    struct Case {
        std::vector<TestEntry> entries;
        std::string server;
        bool serve;
    };
    // Each case puts the entries in a different order. serve is true only in the case that has no
    // server, where the combined llama is chosen. The Windows cases show that a .exe suffix is
    // accepted and that the name matches without regard to case while its stored spelling is kept.
    const std::vector<Case> cases = {
        {{file("bin/llama", "combined"), file("bin/llama-server", "server")},
         "llama-server",
         false},
        {{file("bin/llama-server", "server"), file("bin/llama", "combined")},
         "llama-server",
         false},
        {{file("bin/llama", "combined"), file("bin/libggml.so", "lib")}, "llama", true},
        {{file("bin/llama.exe", "combined"), file("bin/ggml.dll", "lib"),
          file("bin/llama-server.exe", "server")},
         "llama-server.exe",
         false},
        {{file("bin/LLAMA-SERVER.EXE", "server"), file("bin/llama.exe", "combined")},
         "LLAMA-SERVER.EXE",
         false},
    };
    for (auto format : bothFormats) {
        for (const auto& c : cases) {
            // Cases are told apart by their first entry's name.
            SCOPED_TRACE(formatName(format) + " " + c.entries.front().name);
            TempDir dir;
            auto found = extract(dir, format, c.entries);
            ASSERT_THAT(found, Succeeds());
            EXPECT_EQ(found->serverPath, dir.file("runtime/" + c.server));
            EXPECT_EQ(found->serve, c.serve);
        }
    }
}

TEST(ExtractRuntime, RefusesLinksThatLeaveTheFolderOrPointAtFilesNotTaken) {
    // Each target escapes the folder, is absolute, names a subfolder, is . or .., points at a file
    // that is not extracted, or hides .. behind backslashes. With an otherwise valid server, every
    // one must fail with the same text in both formats.
    for (std::string target : {"../../../etc/passwd", "/usr/lib/libc.so.6", "sub/libggml.so.0",
                               "..", ".", "README.md", "libggml.so.0\\..\\x"}) {
        for (auto format : bothFormats) {
            SCOPED_TRACE(formatName(format) + " -> " + target);
            TempDir dir;
            EXPECT_THAT(
                extract(dir, format,
                        {file("bin/llama-server", "server"), link("bin/libggml.so", target)}),
                ErrorIs("Archivio runtime non valido"));
        }
    }
}

TEST(ExtractRuntime, RefusesArchivesWithoutAServer) {
    TempDir dir;
    // Neither a CLI program nor a name that only begins with llama-server counts as the server.
    EXPECT_THAT(extract(dir, ArchiveFormat::TarGz,
                        {file("bin/libllama.so", "lib"), file("bin/llama-cli", "cli"),
                         file("bin/llama-server.txt", "x")}),
                ErrorIs("Motore AI non presente nel pacchetto verificato"));
}

TEST(ExtractRuntime, LimitsEachEntryAndTheirSum) {
    struct Case {
        std::string label;
        std::vector<std::int64_t> sizes;
        bool fits;
    };
    // With entryBytes 10 and totalBytes 25 the server entry is empty, so {10,10,5} sums to exactly
    // 25 and fits; {11} breaks the entry limit, and {10,10,6} reaches 26 and breaks the total.
    const RuntimeLimits small{.entryBytes = 10, .totalBytes = 25};
    const std::vector<Case> cases = {
        {"entry at its limit, sum at its limit", {10, 10, 5}, true},
        {"entry one over", {11}, false},
        {"sum one over", {10, 10, 6}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        // The server entry comes first and is empty, so it adds nothing to the sum.
        std::vector<TestEntry> entries{file("bin/llama-server", "")};
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            entries.push_back(
                file("bin/lib" + std::to_string(i) + ".so", std::string(c.sizes[i], 'x')));
        auto found = extract(dir, ArchiveFormat::TarGz, entries, small);
        if (c.fits)
            EXPECT_THAT(found, Succeeds());
        else
            EXPECT_THAT(found, ErrorIs("Archivio runtime troppo grande"));
    }
}

// The entry carries only "x" as content but declares 104,857,601 bytes, which is 100 MiB
// (104,857,600) plus one; the default limits must refuse it from the declaration alone.
TEST(ExtractRuntime, RefusesAnEntryDeclaredOverOneHundredMebibytesBeforeReadingIt) {
    TempDir dir;
    // Plain tar, so that the padding the writer adds costs no compression.
    auto found = extract(dir, ArchiveFormat::Tar,
                         {file("bin/llama-server", "server"),
                          TestEntry{"bin/libhuge.so", "x", testing::EntryType::File, 104'857'601}});
    EXPECT_THAT(found, ErrorIs("Archivio runtime troppo grande"));
    // Nothing of the refused entry may be left in the runtime folder.
    EXPECT_FALSE(std::filesystem::exists(dir.file("runtime/libhuge.so")));
}

// Rewrites the uncompressed size of every entry of a ZIP in both of its
// headers, so that the entry's data no longer matches what it declares.
void patchZipSizes(const std::string& path, std::int32_t delta) {
    std::string bytes = testing::readWholeFile(path);
    auto patch = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        // The 32-bit field is widened before delta is added and narrowed afterwards, so the result
        // wraps modulo 2^32; for the 5000-byte test entry it becomes 5001 or 4999.
        v = static_cast<std::uint32_t>(static_cast<std::int64_t>(v) + delta);
        std::memcpy(bytes.data() + at, &v, 4);
    };
    // The guard keeps the whole 30-byte fixed part of a local header inside the buffer before any
    // of its fields is touched.
    for (std::size_t i = 0; i + 30 < bytes.size(); ++i) {
        // PK\x03\x04 starts a ZIP local file header, whose uncompressed size is at offset 22;
        // PK\x01\x02 starts a central directory entry, where the same field is at offset 24.
        if (bytes.compare(i, 4, "PK\x03\x04") == 0) patch(i + 22);
        if (bytes.compare(i, 4, "PK\x01\x02") == 0) patch(i + 24);
    }
    testing::writeWholeFile(path, bytes);
}

TEST(ExtractRuntime, AnEntryShorterOrLongerThanDeclaredIsIncomplete) {
    // The declared size is made one byte larger and then one byte smaller than the 5000 bytes
    // actually written, so both directions of mismatch are covered.
    for (std::int32_t delta : {1, -1}) {
        SCOPED_TRACE(delta);
        TempDir dir;
        std::string archive = dir.file("runtime.zip");
        testing::writeArchive(archive, ArchiveFormat::Zip,
                              {file("bin/llama-server", std::string(5000, 's'))});
        patchZipSizes(archive, delta);
        // 5000 bytes are far below the default limits, so only the size mismatch can cause this
        // error.
        EXPECT_THAT(extractRuntime(archive, dir.file("runtime")), ErrorIs("Archivio incompleto"));
        // The server must not be left half-written.
        EXPECT_FALSE(std::filesystem::exists(dir.file("runtime/llama-server")));
    }
}

TEST(ExtractRuntime, SomethingElseThanAnArchiveIsAnError) {
    TempDir dir;
    testing::writeWholeFile(dir.file("runtime.zip"), "this is not an archive at all");
    auto found = extractRuntime(dir.file("runtime.zip"), dir.file("runtime"));
    ASSERT_FALSE(found.has_value());
    // No particular wording is checked here, only that the error carries some text.
    EXPECT_FALSE(found.error().text().empty());
}

}  // namespace
}  // namespace scribolta::studio
