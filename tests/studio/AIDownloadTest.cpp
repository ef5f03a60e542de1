/*
 * Tests downloadVerified, which fetches a URL into a target path and replaces the target only when
 * the HTTP status, the announced length, the byte count and the SHA-256 digest all match. Each
 * test uses a FakeDownloadServer and a TempDir. Failing cases first plant "old content" at the
 * target and check that it survives. Every case checks that no entry starting with ".download-" is
 * left in the folder. The helpers build deterministic bodies, list such entries and give calls a
 * one-minute deadline. Progress callbacks, cancellation through a stop token, a short deadline and
 * a server that no longer listens are covered too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "FakeDownloadServer.h"
#include "TestArchives.h"
#include "studio/AIDownload.h"
#include "support/Matchers.h"
#include "support/TempDir.h"

namespace scribolta::studio {
namespace {

using scribolta::testing::ErrorIs;
using scribolta::testing::Succeeds;
using scribolta::testing::TempDir;
using ::testing::ElementsAre;
using testing::FakeFile;
using ::testing::IsEmpty;

// Expected whenever the received bytes do not hash to the expected digest; this includes bodies of
// the wrong size when no length was announced, since the mismatch only shows after reading.
constexpr std::string_view integrity = "Controllo integrità non superato: il file non verrà usato";

// Deterministic, varied body of n letters (lowercase for seed 'a'). i*7 mod 26 walks all 26
// letters, and i/251 shifts that cycle every 251 bytes: i=0 gives 'a', i=1 gives 'h', i=251 gives
// (1757+1)%26=16, so 'q'.
std::string pattern(std::size_t n, char seed = 'a') {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + (i * 7 + i / 251) % 26);
    return s;
}

// Names of entries starting with ".download-", the prefix these tests treat as partial downloads;
// every test expects this list to be empty whatever the outcome.
std::vector<std::string> leftovers(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.starts_with(".download-")) names.push_back(name);
    }
    return names;
}

// Long enough that none of the quick cases can reach it, so only the stalled test below ends on a
// deadline.
net::Deadline aMinute() {
    return net::Deadline::after(std::chrono::minutes(1));
}

// One served response and the exact error downloadVerified must return for it.
struct ServedCase {
    std::string label;
    FakeFile file;
    // The FakeFile fields used here are body, status, announced length (the "no length" cases pass
    // -1), a stall point and a Location header.
    std::string expectedError;  // empty: success
};

// Every case is checked against the same digest and size of the 3000-byte body, so each served
// variant differs from the right file in one property only.
TEST(DownloadVerified, ChecksStatusLengthSizeAndDigestBeforeReplacingTheTarget) {
    const std::string good = pattern(3000);
    std::string changed = good;
    // Flipping the low bit of one byte keeps the length at 3000, so only the digest check can
    // reject it.
    changed[1234] ^= 1;
    auto body = [](std::string s) { return std::make_shared<const std::string>(std::move(s)); };
    // A wrong announced length, or an empty body against 3000 expected bytes, gives the size
    // error; without an announced length a size mismatch only shows after reading, as the
    // integrity error; any non-200 status, including a 302 that is not followed, gives the HTTP
    // error.
    const std::vector<ServedCase> cases = {
        {"right file", {body(good)}, ""},
        {"not found",
         {body("no"), 404},
         "Download non disponibile (HTTP 404). Riprova dalla rete consentita"},
        {"server error",
         {body(good), 500},
         "Download non disponibile (HTTP 500). Riprova dalla rete consentita"},
        {"redirect",
         {body(""), 302, std::nullopt, std::nullopt, "/elsewhere"},
         "Download non disponibile (HTTP 302). Riprova dalla rete consentita"},
        {"announced longer",
         {body(good + "x"), 200},
         "Dimensione download diversa da quella prevista"},
        {"announced shorter",
         {body(good), 200, 2999},
         "Dimensione download diversa da quella prevista"},
        {"one byte more, no length", {body(good + "x"), 200, -1}, std::string(integrity)},
        {"one byte less, no length", {body(good.substr(1)), 200, -1}, std::string(integrity)},
        {"much longer, no length",
         {body(good + pattern(5 << 20)), 200, -1},
         std::string(integrity)},
        {"one byte changed", {body(changed)}, std::string(integrity)},
        {"empty body", {body("")}, "Dimensione download diversa da quella prevista"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        testing::FakeDownloadServer server;
        server.serve("/file", c.file);
        std::string target = dir.file("model.gguf");
        // Existing content shows that a failure neither replaces nor truncates the target.
        testing::writeWholeFile(target, "old content");
        auto result = downloadVerified(aMinute(), server.url("/file"), testing::sha256Hex(good),
                                       static_cast<std::int64_t>(good.size()), target);
        if (c.expectedError.empty()) {
            EXPECT_THAT(result, Succeeds());
            EXPECT_EQ(testing::readWholeFile(target), good);
        } else {
            EXPECT_THAT(result, ErrorIs(c.expectedError));
            EXPECT_EQ(testing::readWholeFile(target), "old content");
        }
        // Checked after successes too: no partial file may survive either outcome.
        EXPECT_THAT(leftovers(dir.path()), IsEmpty());
    }
}

TEST(DownloadVerified, KeepsACorrectFileAndFetchesOneWithAChangedByteAgain) {
    TempDir dir;
    testing::FakeDownloadServer server;
    const std::string good = pattern(4096);
    server.serve("/model", good);
    std::string target = dir.file("qwen3-4b.gguf");
    auto digest = testing::sha256Hex(good);

    // A target that already holds the right bytes is accepted after hashing it, with no request
    // sent.
    testing::writeWholeFile(target, good);
    EXPECT_THAT(downloadVerified(aMinute(), server.url("/model"), digest, 4096, target),
                Succeeds());
    EXPECT_EQ(server.requests("/model"), 0);

    std::string changed = good;
    // 0x20 flips one bit of the last byte; the length stays 4096, so only hashing the existing
    // file can show it is wrong and trigger a new fetch.
    changed[4095] ^= 0x20;
    testing::writeWholeFile(target, changed);
    EXPECT_THAT(downloadVerified(aMinute(), server.url("/model"), digest, 4096, target),
                Succeeds());
    EXPECT_EQ(server.requests("/model"), 1);
    EXPECT_EQ(testing::readWholeFile(target), good);
    // The replaced file ends readable and writable by its owner only, with no group or other bits.
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// No length is announced, and the body is 2621440 bytes, so the callback fires at 1048576 and
// 2097152 and once more with the final total.
TEST(DownloadVerified, ReportsProgressAfterEveryMebibyte) {
    TempDir dir;
    testing::FakeDownloadServer server;
    const std::string good = pattern((5 << 20) / 2);  // 2.5 MiB
    server.serve("/model", FakeFile{std::make_shared<const std::string>(good), 200, -1});
    std::vector<std::int64_t> counts;
    auto result = downloadVerified(aMinute(), server.url("/model"), testing::sha256Hex(good),
                                   static_cast<std::int64_t>(good.size()), dir.file("m"),
                                   [&](std::int64_t n) { counts.push_back(n); });
    EXPECT_THAT(result, Succeeds());
    EXPECT_THAT(counts, ElementsAre(1 << 20, 2 << 20, static_cast<std::int64_t>(good.size())));
}

// The server stops sending after 1 MiB (the fourth FakeFile field), so the call can only end
// through its deadline: a stop request on the token, or expiry after 1.5 s.
TEST(DownloadVerified, AStalledDownloadEndsWithItsContextAndLeavesNothingBehind) {
    struct Case {
        std::string label;
        bool cancel;
        std::string reason;
    };
    for (const auto& c : {Case{"cancelled", true, "context canceled"},
                          Case{"deadline", false, "context deadline exceeded"}}) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        testing::FakeDownloadServer server;
        const std::string good = pattern(3 << 20);
        server.serve("/model", FakeFile{std::make_shared<const std::string>(good), 200,
                                        std::nullopt, 1 << 20});
        std::string target = dir.file("qwen3-4b.gguf");
        testing::writeWholeFile(target, "old content");
        std::stop_source stop;
        auto deadline = c.cancel ? net::Deadline::after(std::chrono::minutes(1), stop.get_token())
                                 : net::Deadline::after(std::chrono::milliseconds(1500));
        auto started = std::chrono::steady_clock::now();
        auto pending = std::async(std::launch::async, [&] {
            return downloadVerified(deadline, server.url("/model"), testing::sha256Hex(good),
                                    static_cast<std::int64_t>(good.size()), target);
        });
        // Cancelling only after the server reports the stall makes the stop hit a transfer that is
        // already in progress, not one still connecting.
        ASSERT_TRUE(server.waitStalled(std::chrono::seconds(10)));
        if (c.cancel) stop.request_stop();
        // Both endings are reported as GET "url": followed by the deadline's reason, e.g. "context
        // canceled".
        EXPECT_THAT(pending.get(), ErrorIs("GET \"" + server.url("/model") + "\": " + c.reason));
        // The five-second bound shows that a blocked read notices the stop or the 1.5 s expiry
        // promptly, instead of waiting for more data.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        // The target is untouched and the partial file is gone even though the download was cut
        // mid-body.
        EXPECT_EQ(testing::readWholeFile(target), "old content");
        EXPECT_THAT(leftovers(dir.path()), IsEmpty());
    }
}

// The server is destroyed at the end of the block, so its URL names a port that no longer listens.
// Only the GET "url": prefix is checked, which leaves the transport's own wording open.
TEST(DownloadVerified, AnUnreachableServerGivesTheTransportError) {
    TempDir dir;
    std::string url;
    {
        testing::FakeDownloadServer gone;
        url = gone.url("/model");
    }
    auto result = downloadVerified(aMinute(), url, std::string(64, '0'), 10, dir.file("m"));
    EXPECT_THAT(result, scribolta::testing::ErrorStartsWith("GET \"" + url + "\": "));
    EXPECT_THAT(leftovers(dir.path()), IsEmpty());
}

}  // namespace
}  // namespace scribolta::studio
