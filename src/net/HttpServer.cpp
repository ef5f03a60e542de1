#include "net/HttpServer.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <charconv>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "net/Address.h"

namespace scribolta::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;
using boost::system::error_code;

namespace {

// ---- handler threads ----

// Runs handlers off the I/O threads. A thread is added whenever every
// existing one is busy (up to the maximum), so one slow handler only ever
// occupies its own thread.
class WorkerPool {
  public:
    explicit WorkerPool(int maxThreads) : max_(std::max(1, maxThreads)) {}
    ~WorkerPool() {
        {
            std::lock_guard lock(mu_);
            stopping_ = true;
        }
        cv_.notify_all();
        for (auto& t : threads_) t.join();
    }

    void post(std::function<void()> job) {
        std::lock_guard lock(mu_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
        if (jobs_.size() > idle_ && threads_.size() < max_)
            threads_.emplace_back([this] { work(); });
        else
            cv_.notify_one();
    }

  private:
    void work() {
        std::unique_lock lock(mu_);
        for (;;) {
            ++idle_;
            cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (jobs_.empty()) return;  // stopping
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            job = nullptr;  // release what the job holds before waiting again
            lock.lock();
        }
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    std::size_t max_;
    bool stopping_ = false;
};

// ---- small helpers ----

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

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// Splits a request target into the decoded path and the raw query. An
// absolute-form target ("http://host/path") is reduced to its path.
bool splitTarget(std::string_view target, std::string& path, std::string& query) {
    for (std::string_view scheme : {"http://", "https://"}) {
        if (target.size() > scheme.size() &&
            equalsIgnoringCase(target.substr(0, scheme.size()), scheme)) {
            auto slash = target.find('/', scheme.size());
            target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
            break;
        }
    }
    if (target.empty() || target.front() != '/') return false;
    auto q = target.find('?');
    auto decoded = percentDecode(target.substr(0, q));
    if (!decoded) return false;
    path = std::move(*decoded);
    query = q == std::string_view::npos ? "" : std::string(target.substr(q + 1));
    return true;
}

bool headerValueIsSafe(std::string_view v) {
    return v.find_first_of("\r\n") == std::string_view::npos &&
           v.find('\0') == std::string_view::npos;
}

bool isReservedHeader(std::string_view name) {
    return equalsIgnoringCase(name, "Content-Length") || equalsIgnoringCase(name, "Connection") ||
           equalsIgnoringCase(name, "Transfer-Encoding");
}

bool statusHasBody(int status) {
    return !(status < 200 || status == 204 || status == 304);
}

// A file answer after its conditional and Range headers were applied.
struct FilePlan {
    int fd = -1;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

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
        if (!l || *l < *first) return std::nullopt;
        last = std::min(*l, last);
    }
    if (*first >= size) return std::pair<std::uint64_t, std::uint64_t>{1, 0};
    return std::pair{*first, last};
}

// Turns a file answer into status, headers and the byte range to send.
FilePlan planFile(const Request& req, Response& res) {
    FilePlan plan;
    int fd = ::open(res.file->path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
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
    std::snprintf(etagBuf, sizeof etagBuf, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1'000'000'000ull +
                      static_cast<unsigned long long>(st.st_mtim.tv_nsec));
    std::string etag = etagBuf;
    res.headers.set("ETag", etag);
    res.headers.set("Last-Modified", httpDate(st.st_mtim.tv_sec));
    res.headers.set("Accept-Ranges", "bytes");

    auto ifMatch = req.headers.get("If-Match");
    if (!ifMatch.empty() && !etagMatches(ifMatch, etag)) {
        res.file.reset();
        res.status = 412;
        return plan;
    }
    auto ifUnmodified = parseHttpDate(req.headers.get("If-Unmodified-Since"));
    if (ifMatch.empty() && ifUnmodified && st.st_mtim.tv_sec > *ifUnmodified) {
        res.file.reset();
        res.status = 412;
        return plan;
    }
    const bool getOrHead = req.method == "GET" || req.method == "HEAD";
    auto ifNoneMatch = req.headers.get("If-None-Match");
    bool notModified = false;
    if (!ifNoneMatch.empty()) {
        notModified = etagMatches(ifNoneMatch, etag);
    } else if (auto since = parseHttpDate(req.headers.get("If-Modified-Since"))) {
        notModified = st.st_mtim.tv_sec <= *since;
    }
    if (notModified && getOrHead) {
        res.file.reset();
        res.status = 304;
        res.headers.remove("Content-Type");
        return plan;
    }

    plan.offset = 0;
    plan.length = size;
    auto rangeHeader = req.headers.get("Range");
    bool rangeApplies = !rangeHeader.empty() && req.method == "GET" && res.status == 200;
    if (rangeApplies) {
        auto ifRange = req.headers.get("If-Range");
        if (!ifRange.empty()) {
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
    closer.fd = -1;
    return plan;
}

// The whole answer to a request that cannot be read: the status and its
// reason as plain text, and the connection is closed.
std::string plainError(int status, std::string_view text) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(statusText(status)) +
                      "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n";
    out += std::to_string(status) + " " + std::string(text);
    return out;
}

}  // namespace

// ---- the server ----

struct ConnectionBase {
    virtual ~ConnectionBase() = default;
    virtual void closeNow() = 0;
};

struct Server::Impl {
    Impl(ServerSettings s, Handler h)
        : settings(std::move(s)),
          handler(std::move(h)),
          acceptor(asio::make_strand(ioc)),
          pool(settings.maxHandlerThreads) {}

    void accept();
    template <class Stream>
    void startConnection(tcp::socket socket);

    void add(std::uint64_t id, std::weak_ptr<ConnectionBase> c) {
        std::lock_guard lock(mu);
        connections.emplace(id, std::move(c));
    }
    void forget(std::uint64_t id) {
        std::lock_guard lock(mu);
        connections.erase(id);
    }

    ServerSettings settings;
    Handler handler;
    std::atomic<bool> closed{false};
    std::atomic<std::uint64_t> nextId{1};
    std::mutex mu;
    std::unordered_map<std::uint64_t, std::weak_ptr<ConnectionBase>> connections;
    std::optional<ssl::context> tls;
    // Declared after what connections use while they are destroyed together
    // with the context's pending handlers.
    asio::io_context ioc;
    tcp::acceptor acceptor;
    tcp::endpoint localEndpoint;
    std::vector<std::thread> ioThreads;
    WorkerPool pool;  // destroyed first: its jobs hold connections
};

namespace {

template <class Stream>
constexpr bool isTls = !std::is_same_v<Stream, beast::tcp_stream>;

template <class Stream>
class Connection final : public ConnectionBase,
                         public std::enable_shared_from_this<Connection<Stream>> {
  public:
    Connection(Server::Impl& server, std::uint64_t id, Stream stream)
        : server_(server), id_(id), stream_(std::move(stream)), requestStart_(SteadyClock::now()) {
        error_code ec;
        auto remote = beast::get_lowest_layer(stream_).socket().remote_endpoint(ec);
        if (!ec) {
            auto addr = remote.address();
            if (addr.is_v6() && addr.to_v6().is_v4_mapped())
                addr = asio::ip::make_address_v4(asio::ip::v4_mapped, addr.to_v6());
            remoteAddress_ = addr.to_string();
            remotePort_ = remote.port();
        }
    }
    ~Connection() override {
        if (fileFd_ >= 0) ::close(fileFd_);
        server_.forget(id_);
    }

    void start() {
        if constexpr (isTls<Stream>) {
            setDeadline(headerDeadline());
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](error_code ec) {
                                        if (ec) return self->shutdown();
                                        self->readRequest();
                                    });
        } else {
            readRequest();
        }
    }

    void closeNow() override {
        asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
            error_code ec;
            beast::get_lowest_layer(self->stream_).socket().close(ec);
            beast::get_lowest_layer(self->stream_).cancel();
        });
    }

  private:
    const ServerSettings& settings() const { return server_.settings; }

    SteadyClock::time_point headerDeadline() const {
        auto d = SteadyClock::time_point::max();
        if (settings().readHeaderTimeout.count() > 0)
            d = requestStart_ + settings().readHeaderTimeout;
        if (settings().readTimeout.count() > 0)
            d = std::min(d, requestStart_ + settings().readTimeout);
        return d;
    }
    SteadyClock::time_point requestDeadline() const {
        if (settings().readTimeout.count() > 0) return requestStart_ + settings().readTimeout;
        return SteadyClock::time_point::max();
    }
    void setDeadline(SteadyClock::time_point t) {
        auto& layer = beast::get_lowest_layer(stream_);
        if (t == SteadyClock::time_point::max())
            layer.expires_never();
        else
            layer.expires_at(t);
    }

    void readRequest() {
        if (server_.closed) return shutdown();
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(settings().maxHeaderBytes));
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        if (first_ || buffer_.size() > 0) return readHeader();
        // Wait for the first byte of the next request under the idle timeout;
        // the header timeout starts when it arrives.
        setDeadline(settings().idleTimeout.count() > 0 ? SteadyClock::now() + settings().idleTimeout
                                                       : SteadyClock::time_point::max());
        stream_.async_read_some(buffer_.prepare(4096),
                                [self = this->shared_from_this()](error_code ec, std::size_t n) {
                                    if (ec) return self->shutdown();
                                    self->buffer_.commit(n);
                                    self->requestStart_ = SteadyClock::now();
                                    self->readHeader();
                                });
    }

    void readHeader() {
        setDeadline(headerDeadline());
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](error_code ec, std::size_t) { self->onHeader(ec); });
    }

    void onHeader(error_code ec) {
        if (ec) return failRead(ec);
        auto& msg = parser_->get();
        request_ = {};
        request_.method = std::string(msg.method_string().data(), msg.method_string().size());
        request_.target = std::string(msg.target().data(), msg.target().size());
        if (!splitTarget(request_.target, request_.path, request_.query))
            return writeRaw(plainError(400, "Bad Request"));
        for (const auto& field : msg) {
            auto name = field.name_string();
            auto value = field.value();
            request_.headers.add(std::string_view(name.data(), name.size()),
                                 std::string_view(value.data(), value.size()));
        }
        request_.remoteAddress = remoteAddress_;
        request_.remotePort = remotePort_;
        keepAlive_ = msg.keep_alive();

        std::uint64_t limit = settings().bodyLimit
                                  ? settings().bodyLimit(request_.method, request_.path)
                                  : settings().defaultBodyLimit;
        auto length = parser_->content_length();
        if (length && *length > limit) {
            // Never read a body that is announced as too large: the handler
            // answers with what it has, and the connection closes.
            request_.bodyTooLarge = true;
            keepAlive_ = false;
            return dispatch();
        }
        if (parser_->is_done()) return dispatch();
        parser_->body_limit(limit);
        auto readBody = [self = this->shared_from_this()] {
            self->setDeadline(self->requestDeadline());
            http::async_read(self->stream_, self->buffer_, *self->parser_,
                             [self](error_code ec, std::size_t) { self->onBody(ec); });
        };
        if (equalsIgnoringCase(request_.headers.get("Expect"), "100-continue")) {
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(
                stream_, asio::buffer(kContinue.data(), kContinue.size()),
                [self = this->shared_from_this(), readBody](error_code ec, std::size_t) {
                    if (ec) return self->shutdown();
                    readBody();
                });
            return;
        }
        readBody();
    }

    void onBody(error_code ec) {
        if (ec == http::error::body_limit) {
            request_.bodyTooLarge = true;
            keepAlive_ = false;
        } else if (ec) {
            return failRead(ec);
        }
        request_.body = std::move(parser_->get().body());
        if (request_.bodyTooLarge) {
            auto limit = settings().bodyLimit ? settings().bodyLimit(request_.method, request_.path)
                                              : settings().defaultBodyLimit;
            if (request_.body.size() > limit) request_.body.resize(limit);
        }
        dispatch();
    }

    void failRead(error_code ec) {
        if (ec == http::error::header_limit)
            return writeRaw(plainError(431, "Request Header Fields Too Large"));
        if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message)
            return writeRaw(plainError(400, "Bad Request"));
        shutdown();
    }

    void dispatch() {
        setDeadline(SteadyClock::time_point::max());
        first_ = false;
        writeDeadline_ = settings().writeTimeout.count() > 0
                             ? SteadyClock::now() + settings().writeTimeout
                             : SteadyClock::time_point::max();
        server_.pool.post([self = this->shared_from_this(),
                           request = std::move(request_)]() mutable {
            Response response;
            try {
                response = self->server_.handler(request);
            } catch (...) {
                response = Response{};
                response.status = 500;
                response.headers.set("Content-Type", "text/plain; charset=utf-8");
                response.body = "Internal Server Error\n";
            }
            FilePlan plan;
            if (response.file) plan = planFile(request, response);
            bool head = request.method == "HEAD";
            auto executor = self->stream_.get_executor();
            asio::post(executor,
                       [self = std::move(self), response = std::move(response), plan,
                        head]() mutable { self->writeResponse(std::move(response), plan, head); });
        });
    }

    void writeResponse(Response response, FilePlan plan, bool head) {
        fileFd_ = plan.fd;
        if (server_.closed || SteadyClock::now() >= writeDeadline_) return shutdown();
        response_ = std::move(response);
        std::vector<std::span<const std::uint8_t>> body;
        std::uint64_t length = 0;
        if (response_.file) {
            length = plan.length;
            fileOffset_ = plan.offset;
            fileRemaining_ = head ? 0 : plan.length;
        } else if (response_.shared) {
            body = response_.shared->pieces;
            length = response_.shared->size();
        } else {
            body = {{reinterpret_cast<const std::uint8_t*>(response_.body.data()),
                     response_.body.size()}};
            length = response_.body.size();
        }
        if (!statusHasBody(response_.status)) {
            body.clear();
            length = 0;
            fileRemaining_ = 0;
        }
        if (head) body.clear();

        head_.clear();
        head_ += "HTTP/1.1 ";
        head_ += std::to_string(response_.status);
        head_ += ' ';
        head_ += statusText(response_.status);
        head_ += "\r\n";
        for (const auto& [name, value] : response_.headers.fields()) {
            if (isReservedHeader(name) || !headerValueIsSafe(name) || !headerValueIsSafe(value))
                continue;
            head_ += name;
            head_ += ": ";
            head_ += value;
            head_ += "\r\n";
        }
        if (!response_.headers.has("Date")) {
            head_ += "Date: ";
            head_ += httpDate(std::time(nullptr));
            head_ += "\r\n";
        }
        if (statusHasBody(response_.status)) {
            head_ += "Content-Length: ";
            head_ += std::to_string(length);
            head_ += "\r\n";
        }
        if (!keepAlive_ || server_.closed) head_ += "Connection: close\r\n";
        head_ += "\r\n";
        // Small bodies travel in the same write (and TLS record) as the head.
        if (length <= 16384) {
            for (auto piece : body)
                head_.append(reinterpret_cast<const char*>(piece.data()), piece.size());
            body.clear();
        }
        setDeadline(writeDeadline_);
        std::vector<asio::const_buffer> buffers{asio::buffer(head_)};
        for (auto piece : body) buffers.push_back(asio::buffer(piece.data(), piece.size()));
        asio::async_write(stream_, std::move(buffers),
                          [self = this->shared_from_this()](error_code ec, std::size_t) {
                              if (ec) return self->shutdown();
                              self->writeFile();
                          });
    }

    void writeFile() {
        if (fileRemaining_ == 0) return afterResponse();
        chunk_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(fileRemaining_, 64 * 1024)));
        ssize_t n = ::pread(fileFd_, chunk_.data(), chunk_.size(), static_cast<off_t>(fileOffset_));
        if (n <= 0) return shutdown();  // the file shrank: the length sent can no longer be met
        fileOffset_ += static_cast<std::uint64_t>(n);
        fileRemaining_ -= static_cast<std::uint64_t>(n);
        asio::async_write(stream_, asio::buffer(chunk_.data(), static_cast<std::size_t>(n)),
                          [self = this->shared_from_this()](error_code ec, std::size_t) {
                              if (ec) return self->shutdown();
                              self->writeFile();
                          });
    }

    void afterResponse() {
        if (fileFd_ >= 0) {
            ::close(fileFd_);
            fileFd_ = -1;
        }
        response_ = {};
        if (!keepAlive_ || server_.closed) return lingerClose();
        readRequest();
    }

    void writeRaw(std::string text) {
        head_ = std::move(text);
        keepAlive_ = false;
        setDeadline(SteadyClock::now() + std::chrono::seconds(2));
        asio::async_write(
            stream_, asio::buffer(head_),
            [self = this->shared_from_this()](error_code, std::size_t) { self->lingerClose(); });
    }

    // Closes after an answer while the peer may still be sending (a body
    // that was refused unread): closing a socket with unread data makes the
    // kernel reset the connection, and the peer could lose the answer. So
    // the sending side is shut first and what still arrives is read and
    // dropped for a short while.
    void lingerClose() {
        error_code ec;
        auto& layer = beast::get_lowest_layer(stream_);
        layer.socket().shutdown(tcp::socket::shutdown_send, ec);
        if (ec) return shutdown();
        layer.expires_after(std::chrono::milliseconds(500));
        drain(0);
    }

    void drain(std::size_t total) {
        chunk_.resize(16384);
        beast::get_lowest_layer(stream_).async_read_some(
            asio::buffer(chunk_),
            [self = this->shared_from_this(), total](error_code ec, std::size_t n) {
                if (ec || total + n > (4u << 20)) return self->shutdown();
                self->drain(total + n);
            });
    }

    // Ends the connection without a TLS close_notify exchange: every answer
    // is delimited by its length, so nothing is lost, and waiting for the
    // peer's reply could keep the connection open indefinitely.
    void shutdown() {
        error_code ec;
        auto& socket = beast::get_lowest_layer(stream_).socket();
        socket.shutdown(tcp::socket::shutdown_both, ec);
        socket.close(ec);
    }

    Server::Impl& server_;
    std::uint64_t id_;
    Stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Request request_;
    Response response_;
    std::string head_;
    std::vector<char> chunk_;
    int fileFd_ = -1;
    std::uint64_t fileOffset_ = 0, fileRemaining_ = 0;
    std::string remoteAddress_;
    std::uint16_t remotePort_ = 0;
    SteadyClock::time_point requestStart_;
    SteadyClock::time_point writeDeadline_ = SteadyClock::time_point::max();
    bool first_ = true;
    bool keepAlive_ = true;
};

Result<void> loadCertificate(SSL_CTX* ctx, const TlsSettings& tls) {
    using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;
    BioPtr certBio(
        BIO_new_mem_buf(tls.certificatePEM.data(), static_cast<int>(tls.certificatePEM.size())),
        BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(
        PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr), X509_free);
    if (!cert) return failure("tls: failed to find any PEM data in certificate input");
    BioPtr keyBio(
        BIO_new_mem_buf(tls.privateKeyPEM.data(), static_cast<int>(tls.privateKeyPEM.size())),
        BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    if (!key) return failure("tls: failed to find any PEM data in key input");
    if (SSL_CTX_use_certificate(ctx, cert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, key.get()) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
        ERR_clear_error();
        return failure("tls: private key does not match public key");
    }
    return {};
}

}  // namespace

void Server::Impl::accept() {
    // Handlers of the context refer to the server by pointer: the server
    // stops and joins the I/O threads before it is destroyed, and handlers
    // still queued then are destroyed without running.
    acceptor.async_accept(asio::make_strand(ioc), [self = this](error_code ec, tcp::socket socket) {
        if (self->closed || ec == asio::error::operation_aborted || !self->acceptor.is_open())
            return;
        if (!ec) {
            error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            if (self->tls)
                self->startConnection<ssl::stream<beast::tcp_stream>>(std::move(socket));
            else
                self->startConnection<beast::tcp_stream>(std::move(socket));
            return self->accept();
        }
        // Out of descriptors or a similar passing failure: try again shortly
        // instead of spinning.
        auto timer = std::make_shared<asio::steady_timer>(self->acceptor.get_executor(),
                                                          std::chrono::milliseconds(50));
        timer->async_wait([self, timer](error_code) { self->accept(); });
    });
}

template <class Stream>
void Server::Impl::startConnection(tcp::socket socket) {
    auto id = nextId++;
    std::shared_ptr<Connection<Stream>> connection;
    if constexpr (isTls<Stream>)
        connection = std::make_shared<Connection<Stream>>(
            *this, id, Stream(beast::tcp_stream(std::move(socket)), *tls));
    else
        connection = std::make_shared<Connection<Stream>>(*this, id, Stream(std::move(socket)));
    add(id, connection);
    if (closed) return connection->closeNow();
    connection->start();
}

Result<std::unique_ptr<Server>> Server::listen(std::string_view address, ServerSettings settings,
                                               Handler handler) {
    const std::string where = "listen tcp4 " + std::string(address) + ": ";
    auto hp = TRY(splitHostPort(address));
    asio::ip::address_v4 ip = asio::ip::address_v4::any();
    if (!hp.host.empty()) {
        auto parsed = parseIp(hp.host);
        if (!parsed || parsed->unmapped().v6)
            return failure(where + "address " + hp.host + ": no suitable address found");
        auto b = parsed->unmapped().bytes;
        ip = asio::ip::address_v4({b[0], b[1], b[2], b[3]});
    }
    unsigned port = 0;
    if (!hp.port.empty()) {
        auto [end, ec] = std::from_chars(hp.port.data(), hp.port.data() + hp.port.size(), port);
        if (ec != std::errc{} || end != hp.port.data() + hp.port.size() || port > 65535)
            return failure(where + "invalid port " + hp.port);
    }

    auto impl = std::make_shared<Impl>(std::move(settings), std::move(handler));
    if (impl->settings.tls) {
        try {
            impl->tls.emplace(ssl::context::tls_server);
        } catch (const std::exception& e) {
            return failure(std::string("tls: ") + e.what());
        }
        SSL_CTX* ctx = impl->tls->native_handle();
        SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
        TRY(loadCertificate(ctx, *impl->settings.tls));
    }

    error_code ec;
    tcp::endpoint endpoint(ip, static_cast<std::uint16_t>(port));
    impl->acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (ec) return failure(where + "socket: " + ec.message());
    impl->acceptor.bind(endpoint, ec);
    if (ec) return failure(where + "bind: " + ec.message());
    impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return failure(where + "listen: " + ec.message());
    impl->localEndpoint = impl->acceptor.local_endpoint(ec);

    impl->accept();
    for (int i = 0; i < std::max(1, impl->settings.ioThreads); ++i)
        impl->ioThreads.emplace_back([raw = impl.get()] { raw->ioc.run(); });
    return std::unique_ptr<Server>(new Server(std::move(impl)));
}

Result<void> checkTlsKeyPair(const TlsSettings& tls) {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_server_method()),
                                                          SSL_CTX_free);
    if (!ctx) return failure("tls: cannot create a context");
    return loadCertificate(ctx.get(), tls);
}

Server::Server(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() {
    close();
    impl_->ioc.stop();
    for (auto& t : impl_->ioThreads) t.join();
}

std::string Server::localAddress() const {
    const auto& ep = impl_->localEndpoint;
    return ep.address().to_string() + ":" + std::to_string(ep.port());
}

std::uint16_t Server::port() const {
    return impl_->localEndpoint.port();
}

void Server::close() {
    if (impl_->closed.exchange(true)) return;
    asio::post(impl_->acceptor.get_executor(), [impl = impl_.get()] {
        error_code ec;
        impl->acceptor.close(ec);
    });
    std::vector<std::shared_ptr<ConnectionBase>> open;
    {
        std::lock_guard lock(impl_->mu);
        for (auto& [id, weak] : impl_->connections)
            if (auto c = weak.lock()) open.push_back(std::move(c));
    }
    for (auto& c : open) c->closeNow();
}

}  // namespace scribolta::net
