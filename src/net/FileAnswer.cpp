/*
 * Works out the HTTP answer for a file. planFile opens it and sets ETag and Last-Modified when the
 * answer allows validators. It then settles the preconditions in order: If-Match,
 * If-Unmodified-Since, If-None-Match or If-Modified-Since, then Range with If-Range. It either
 * ends with a status and no file, or returns an open descriptor with the byte range to send.
 * httpDate and parseHttpDate handle the one date form used, and etagMatches and parseRange read
 * the tag-list and range header texts.
 */
#include "net/FileAnswer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <utility>

namespace scribolta::net::detail {

std::string httpDate(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

std::optional<std::time_t> parseHttpDate(std::string_view text) {
    std::string s(text);
    std::tm tm{};
    const char* end = strptime(s.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
    if (!end || *end != '\0') return std::nullopt;
    return timegm(&tm);
}

namespace {

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// For `W/"a", "b"` with etag `"b"`, the second item matches after trimming; the W/ prefix is
// stripped only from the list side.
bool etagMatches(std::string_view list, std::string_view etag) {
    // A comma-separated list of entity tags, or "*"; weak tags compare by
    // their opaque part, as the weak comparison of If-None-Match asks.
    std::size_t pos = 0;
    while (pos <= list.size()) {
        auto comma = list.find(',', pos);
        auto item = list.substr(
            pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
        if (item == "*") return true;
        if (item.starts_with("W/")) item.remove_prefix(2);
        if (item == etag) return true;
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    return false;
}

// One "bytes=" range of a file of the given size: [first, last] inclusive.
// nullopt: not a single well-formed range (the whole file is served);
// an empty pair (first > last): unsatisfiable.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parseRange(std::string_view spec,
                                                                  std::uint64_t size) {
    if (!spec.starts_with("bytes=")) return std::nullopt;
    spec.remove_prefix(6);
    if (spec.find(',') != std::string_view::npos) return std::nullopt;
    auto dash = spec.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    auto number = [](std::string_view s) -> std::optional<std::uint64_t> {
        std::uint64_t v = 0;
        if (s.empty()) return std::nullopt;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
        return v;
    };
    auto a = spec.substr(0, dash), b = spec.substr(dash + 1);
    // A suffix range: for a 1000-byte file "bytes=-200" gives [800, 999], and "bytes=-5000" is
    // clipped to the whole file.
    if (a.empty()) {
        auto n = number(b);
        if (!n) return std::nullopt;
        if (*n == 0 || size == 0) return std::pair<std::uint64_t, std::uint64_t>{1, 0};
        std::uint64_t n2 = std::min(*n, size);
        return std::pair{size - n2, size - 1};
    }
    auto first = number(a);
    if (!first) return std::nullopt;
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!b.empty()) {
        auto l = number(b);
        // A last byte below the first, as in "bytes=5-3", is malformed, so the whole file is
        // served rather than a 416.
        if (!l || *l < *first) return std::nullopt;
        last = std::min(*l, last);
    }
    // For 1000 bytes, "bytes=500-" gives [500, 999], "bytes=0-5000" is clipped to [0, 999], and
    // "bytes=1000-" is unsatisfiable.
    if (*first >= size) return std::pair<std::uint64_t, std::uint64_t>{1, 0};
    return std::pair{*first, last};
}

// Turns a file answer into status, headers and the byte range to send.
}  // namespace

FilePlan planFile(const Request& req, Response& res) {
    FilePlan plan;
    const bool validators = res.file->validators;
    // A descriptor that is already open is duplicated rather than used, so the plan owns its own
    // copy and the original stays with its holder.
    int fd = res.file->opened ? ::fcntl(*res.file->opened, F_DUPFD_CLOEXEC, 0)
                              : ::open(res.file->path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // Directories and other non-regular files are answered as not found, the same as a missing
    // file.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        res.file.reset();
        res.status = 404;
        res.headers.set("Content-Type", "text/plain; charset=utf-8");
        res.body = "404 page not found\n";
        return plan;
    }
    FdCloser closer{fd};
    const auto size = static_cast<std::uint64_t>(st.st_size);
    char etagBuf[64];
    // The tag is the size and the modification time in nanoseconds, both in hex: 255 bytes
    // modified at 16 ns gives "ff-10" in quotes.
    std::snprintf(etagBuf, sizeof etagBuf, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1'000'000'000ull +
                      static_cast<unsigned long long>(st.st_mtim.tv_nsec));
    std::string etag = validators ? etagBuf : "";
    if (validators) {
        res.headers.set("ETag", etag);
        res.headers.set("Last-Modified", httpDate(st.st_mtim.tv_sec));
    }
    res.headers.set("Accept-Ranges", "bytes");

    auto ifMatch = req.headers.get("If-Match");
    // When validators are off there is no tag to match, so any If-Match gets 412.
    if (!ifMatch.empty() && (!validators || !etagMatches(ifMatch, etag))) {
        res.file.reset();
        res.status = 412;
        return plan;
    }
    auto ifUnmodified = parseHttpDate(req.headers.get("If-Unmodified-Since"));
    // If-Unmodified-Since is ignored when If-Match is present, and it compares whole seconds of
    // the modification time.
    if (validators && ifMatch.empty() && ifUnmodified && st.st_mtim.tv_sec > *ifUnmodified) {
        res.file.reset();
        res.status = 412;
        return plan;
    }
    const bool getOrHead = req.method == "GET" || req.method == "HEAD";
    auto ifNoneMatch = req.headers.get("If-None-Match");
    bool notModified = false;
    if (!validators) {
        // Nothing to compare with: the whole answer is sent.
    } else if (!ifNoneMatch.empty()) {
        notModified = etagMatches(ifNoneMatch, etag);
    } else if (auto since = parseHttpDate(req.headers.get("If-Modified-Since"))) {
        notModified = st.st_mtim.tv_sec <= *since;
    }
    // For methods other than GET and HEAD, a matching condition does not give 304, and the answer
    // goes on to be sent.
    if (notModified && getOrHead) {
        res.file.reset();
        res.status = 304;
        res.headers.remove("Content-Type");
        return plan;
    }

    plan.offset = 0;
    plan.length = size;
    auto rangeHeader = req.headers.get("Range");
    // Ranges apply only to GET answers whose status is still 200, so HEAD and other methods get
    // the full length.
    bool rangeApplies = !rangeHeader.empty() && req.method == "GET" && res.status == 200;
    if (rangeApplies) {
        auto ifRange = req.headers.get("If-Range");
        if (!ifRange.empty() && !validators) {
            rangeApplies = false;
        } else if (!ifRange.empty()) {
            // A quoted If-Range must equal the ETag exactly, so a weak tag does not match; a date
            // must equal the modification second.
            if (ifRange.starts_with("\""))
                rangeApplies = ifRange == etag;
            else
                rangeApplies = parseHttpDate(ifRange) == st.st_mtim.tv_sec;
        }
    }
    if (rangeApplies) {
        if (auto range = parseRange(rangeHeader, size)) {
            if (range->first > range->second) {
                res.file.reset();
                res.status = 416;
                res.headers.set("Content-Range", "bytes */" + std::to_string(size));
                return plan;
            }
            res.status = 206;
            plan.offset = range->first;
            plan.length = range->second - range->first + 1;
            res.headers.set("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                                 std::to_string(range->second) + "/" +
                                                 std::to_string(size));
        }
    }
    plan.fd = fd;
    // Clearing the closer hands the descriptor to the plan; on each earlier return it is closed.
    closer.fd = -1;
    return plan;
}

}  // namespace scribolta::net::detail
