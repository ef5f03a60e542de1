/*
 * Downloads one file with libcurl into a hidden partial file beside the target, and moves it over
 * the target only when its size and SHA-256 match. libcurl's write callback feeds Transfer::take.
 * On the first data, take checks the status and the announced length, creates the partial file and
 * starts a ChunkWriter. It then cuts the body into 1 MiB chunks, which the writer thread stores
 * and hashes in arrival order. Transfer::finish submits the last partial chunk, waits for the
 * writer, compares size and digest, syncs, and renames. PartialFile deletes the leftover file on
 * any other exit. Cancellation and the deadline are checked from both libcurl callbacks.
 */
#include "studio/AIDownload.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/Files.h"
#include "base/Hex.h"
#include "base/Random.h"
#include "studio/AITexts.h"

namespace scribolta::studio {
namespace {

// Whole-transfer limit handed to libcurl: 2,400,000 ms is 40 minutes.
constexpr long totalLimitMs = 2'400'000;

// Wraps an OpenSSL EVP context that the unique_ptr frees. hex() finalizes the digest, so it is
// meant to be called once, after every update.
struct Sha256 {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
    Sha256() { EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr); }
    void update(const std::uint8_t* data, std::size_t n) { EVP_DigestUpdate(ctx.get(), data, n); }
    std::string hex() {
        std::uint8_t out[32];
        unsigned len = 0;
        EVP_DigestFinal_ex(ctx.get(), out, &len);
        return hexEncode(std::span<const std::uint8_t>(out, len));
    }
};

// Loops because write may store fewer bytes than asked, and retries on EINTR. On failure errno is
// left as the system set it, so the caller can still pass it to fileError.
bool writeAll(int fd, const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// For a bare name such as "model.bin" the parent path is empty, and "." is returned so the partial
// file goes in the current folder.
std::string folderOf(const std::string& path) {
    auto parent = std::filesystem::path(path).parent_path().string();
    return parent.empty() ? "." : parent;
}

// The ".download-" file: closed and removed on every exit unless it was
// moved over the target.
struct PartialFile {
    std::string path;
    int fd = -1;
    bool kept = false;
    ~PartialFile() {
        if (fd >= 0) ::close(fd);
        // Unlinks only when the rename never happened; finish sets kept right after moving the
        // file over the target.
        if (!path.empty() && !kept) ::unlink(path.c_str());
    }
};

// Writes and hashes full chunks on a thread of its own, so that receiving
// the next chunk overlaps with storing the last one. At most three chunks
// exist at once: one filling, one queued, one being written.
class ChunkWriter {
  public:
    // Two reusable buffers of chunk capacity are created, and buffer() blocks until the thread
    // gives one back, which bounds memory no matter how fast data arrives. The thread starts last,
    // after the buffers exist.
    ChunkWriter(int fd, std::string path, const DownloadProgress& progress)
        : fd_(fd), path_(std::move(path)), progress_(progress) {
        for (int i = 0; i < 2; ++i) free_.emplace_back().reserve(downloadChunkBytes);
        thread_ = std::thread([this] { run(); });
    }
    ~ChunkWriter() { close(); }

    // An empty buffer of chunk capacity; waits while all are in use.
    std::vector<std::uint8_t> buffer() {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [this] { return !free_.empty() || failed_; });
        // Woken by a failure with no buffer free, it returns an empty vector; the next submit then
        // reports the failure.
        if (free_.empty()) return {};
        auto b = std::move(free_.back());
        free_.pop_back();
        return b;
    }
    // False once a write has failed.
    bool submit(std::vector<std::uint8_t> chunk) {
        std::lock_guard lock(mu_);
        if (failed_) return false;
        full_.push_back(std::move(chunk));
        cv_.notify_all();
        return true;
    }
    // Waits for every chunk; the bytes written or the write's error.
    Result<std::int64_t> close() {
        {
            std::lock_guard lock(mu_);
            closed_ = true;
            cv_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
        // Read without the lock because the thread has already been joined.
        if (failed_) return std::unexpected(*failed_);
        return written_;
    }
    std::string digest() { return hash_.hex(); }

  private:
    void run() {
        for (;;) {
            std::vector<std::uint8_t> chunk;
            {
                std::unique_lock lock(mu_);
                cv_.wait(lock, [this] { return !full_.empty() || closed_; });
                // Only ends once the queue is drained, so chunks submitted before close() are
                // still written.
                if (full_.empty()) return;
                chunk = std::move(full_.front());
                full_.pop_front();
            }
            if (!writeAll(fd_, chunk.data(), chunk.size())) {
                std::lock_guard lock(mu_);
                // The error is recorded and the queued chunks are dropped; notify_all wakes a
                // caller blocked in buffer() so it sees the failure.
                failed_ = fileError("write", path_, errno).error();
                full_.clear();
                cv_.notify_all();
                return;
            }
            // Hashing happens only after a successful write, so the digest covers exactly the
            // bytes on disk, in order.
            hash_.update(chunk.data(), chunk.size());
            written_ += static_cast<std::int64_t>(chunk.size());
            // The progress callback runs on this writer thread, not the caller's, and receives the
            // bytes written so far.
            if (progress_) progress_(written_);
            // clear() keeps the capacity, so the buffer is reused without reallocating.
            chunk.clear();
            std::lock_guard lock(mu_);
            free_.push_back(std::move(chunk));
            cv_.notify_all();
        }
    }

    int fd_;
    std::string path_;
    // Held by reference, so the caller's DownloadProgress must outlive the writer.
    const DownloadProgress& progress_;
    Sha256 hash_;
    std::int64_t written_ = 0;  // only the thread touches it until close()
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::vector<std::uint8_t>> full_;
    std::vector<std::vector<std::uint8_t>> free_;
    bool closed_ = false;
    std::optional<Error> failed_;
    std::thread thread_;
};

struct Transfer {
    const net::Deadline& deadline;
    const std::string& url;
    std::int64_t size;
    const std::string& target;
    const DownloadProgress& progress;
    CURL* easy = nullptr;
    PartialFile file;
    std::optional<ChunkWriter> writer;
    std::vector<std::uint8_t> chunk;
    std::int64_t accepted = 0;  // bytes taken from the body, the filling chunk included
    bool started = false;       // the answer's checks are done and the file exists
    bool overLimit = false;     // more than size + 1 bytes were offered
    std::optional<Error> failed;
    const char* abortReason = nullptr;

    Transfer(const net::Deadline& d, const std::string& u, std::int64_t s, const std::string& t,
             const DownloadProgress& p)
        : deadline(d), url(u), size(s), target(t), progress(p) {}
    // The writer ends before the file it writes to is closed.
    ~Transfer() { writer.reset(); }

    // Called from both libcurl callbacks. The reason is kept so downloadVerified can report
    // cancellation rather than libcurl's generic abort error.
    bool expired() {
        if (deadline.stop.stop_requested()) {
            abortReason = "context canceled";
            return true;
        }
        if (deadline.at && std::chrono::steady_clock::now() >= *deadline.at) {
            abortReason = "context deadline exceeded";
            return true;
        }
        return false;
    }

    // Status, announced length and the partial file, once the answer's
    // head is in.
    Result<void> begin() {
        // Set first, so an error return here still counts as started and begin is not run again.
        started = true;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200)
            return failure("Download non disponibile (HTTP " + std::to_string(status) +
                           "). Riprova dalla rete consentita");
        curl_off_t announced = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        // A missing length (-1) is accepted; the final byte count still has to match.
        if (announced >= 0 && announced != size)
            return failure("Dimensione download diversa da quella prevista");
        std::string dir = folderOf(target);
        // Random names with O_EXCL never reuse an existing file. An EEXIST collision just tries
        // another name, up to 16 times, while any other error stops at once.
        for (int attempt = 0; attempt < 16 && file.fd < 0; ++attempt) {
            std::string candidate = dir + "/.download-" + randomDigits(12);
            file.fd = ::open(candidate.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (file.fd >= 0)
                file.path = candidate;
            else if (errno != EEXIST)
                return fileError("open", candidate, errno);
        }
        // Sixteen collisions in a row are reported as EEXIST.
        if (file.fd < 0) return fileError("open", dir + "/.download-", EEXIST);
        writer.emplace(file.fd, file.path, progress);
        // Takes the first empty buffer to fill.
        chunk = writer->buffer();
        return {};
    }

    // A refused submit means the writer already failed, so close() is called to fetch that error.
    bool handOver() {
        if (!writer->submit(std::move(chunk))) {
            failed = writer->close().error();
            return false;
        }
        chunk = writer->buffer();
        return true;
    }

    // Takes what libcurl hands over into 1 MiB chunks; false stops the
    // transfer.
    bool take(const std::uint8_t* data, std::size_t n) {
        if (expired()) return false;
        if (!started) {
            if (auto r = begin(); !r) {
                failed = r.error();
                return false;
            }
        }
        // Never more than size + 1 bytes: one too many is enough to know the
        // body is wrong.
        std::int64_t room = size + 1 - accepted;
        // Example: size 100, accepted 95, n 10 gives room 6, so only 6 bytes are taken and
        // accepted becomes 101. take then returns false, and finish later sees 101 instead of 100.
        if (static_cast<std::int64_t>(n) > room) {
            n = static_cast<std::size_t>(room);
            overLimit = true;
        }
        accepted += static_cast<std::int64_t>(n);
        while (n > 0) {
            // Example: 1.5 MiB arriving into an empty chunk fills and hands over 1 MiB, and the
            // remaining 0.5 MiB waits in the next chunk.
            std::size_t part = std::min(n, downloadChunkBytes - chunk.size());
            chunk.insert(chunk.end(), data, data + part);
            data += part;
            n -= part;
            if (chunk.size() == downloadChunkBytes && !handOver()) return false;
        }
        return !overLimit;
    }

    Result<void> finish(const std::string& digest) {
        // The last, partly filled chunk goes out before close() waits for all writes.
        if (!chunk.empty()) writer->submit(std::move(chunk));
        std::int64_t count = TRY(writer->close());
        if (count != size || writer->digest() != digest)
            return failure(std::string(integrityFailedText));
        // The data reaches disk before the rename makes it the target.
        if (::fsync(file.fd) != 0) return fileError("sync", file.path, errno);
        int fd = file.fd;
        // Cleared before close, so PartialFile's destructor does not close the descriptor a second
        // time even if close fails.
        file.fd = -1;
        if (::close(fd) != 0) return fileError("close", file.path, errno);
        if (::rename(file.path.c_str(), target.c_str()) != 0)
            return fileError("rename", file.path, errno);
        file.kept = true;
        // Syncing the folder makes the rename itself durable; a failure here is not reported
        // because the verified file is already in place.
        if (int dirFd = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
        return {};
    }
};

// libcurl always passes a size of 1 to write callbacks, so n is the byte count. Returning anything
// other than n makes libcurl abort with a write error.
std::size_t onData(char* data, std::size_t, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    return t->take(reinterpret_cast<const std::uint8_t*>(data), n) ? n : 0;
}

// A nonzero return aborts the transfer, so cancellation is noticed even while no data arrives.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->expired() ? 1 : 0;
}

std::unexpected<Error> transportError(const std::string& url, const std::string& reason) {
    return failure("GET \"" + url + "\": " + reason);
}

bool hasSizeAndDigest(const std::string& path, std::int64_t size, const std::string& digest) {
    struct stat st {};
    // The cheap stat checks come first, so a file of the wrong size or type is never hashed.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != size) return false;
    auto actual = fileSHA256(path);
    return actual && *actual == digest;
}

}  // namespace

Result<std::string> fileSHA256(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fileError("open", path, errno);
    Sha256 hash;
    std::vector<std::uint8_t> buffer(downloadChunkBytes);
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved before close, which may overwrite it.
            int err = errno;
            ::close(fd);
            return fileError("read", path, err);
        }
        if (n == 0) break;
        hash.update(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return hash.hex();
}

Result<void> downloadVerified(const net::Deadline& deadline, const std::string& url,
                              const std::string& digest, std::int64_t size,
                              const std::string& target, const DownloadProgress& progress) {
    // A target that already has the right size and digest skips the network entirely.
    if (hasSizeAndDigest(target, size, digest)) return {};

    // A function-local static runs the global init once, thread-safely. If it fails, every later
    // call reports that the transfer cannot start.
    static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curlReady ? curl_easy_init() : nullptr,
                                                             &curl_easy_cleanup);
    if (!easy) return transportError(url, "curl: cannot start the transfer");

    Transfer t{deadline, url, size, target, progress};
    t.easy = easy.get();
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(t.easy, CURLOPT_URL, url.c_str());
    // Only HTTP and HTTPS URLs are accepted.
    curl_easy_setopt(t.easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Stops libcurl from using signals for its timeouts, which a multithreaded program needs.
    curl_easy_setopt(t.easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(t.easy, CURLOPT_TIMEOUT_MS, totalLimitMs);
    curl_easy_setopt(t.easy, CURLOPT_BUFFERSIZE, static_cast<long>(downloadChunkBytes));
    curl_easy_setopt(t.easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, &onData);
    curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(t.easy, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(t.easy, CURLOPT_XFERINFODATA, &t);
    // Enables the progress callback, which libcurl skips by default.
    curl_easy_setopt(t.easy, CURLOPT_NOPROGRESS, 0L);

    // A deadline that has already passed skips the transfer, and abortReason reports it.
    CURLcode code = t.expired() ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(t.easy);
    // Own errors come first, because returning 0 from onData makes libcurl report only a generic
    // write error.
    if (t.failed) return std::unexpected(*t.failed);
    if (t.abortReason) return transportError(url, t.abortReason);
    // Exceeding the size is an aborted transfer from libcurl's view; it is left to finish so that
    // it is reported as an integrity failure.
    if (code != CURLE_OK && !t.overLimit)
        return transportError(url, errorText[0] ? errorText : curl_easy_strerror(code));
    // An empty body never reached the write function.
    if (!t.started) TRY(t.begin());
    return t.finish(digest);
}

}  // namespace scribolta::studio
