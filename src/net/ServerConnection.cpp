#include "net/ServerConnection.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "net/FileAnswer.h"
#include "net/HttpMessage.h"
#include "net/TlsLayer.h"

namespace scribolta::net::detail {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;
using boost::system::error_code;
using TlsStatus = TlsLayer::Status;
using Pieces = std::vector<std::span<const std::uint8_t>>;

constexpr SteadyClock::time_point never = SteadyClock::time_point::max();
// Plaintext encrypted per system call: a frame leaves in a couple of sends,
// and an answer of megabytes never sits whole in the output.
constexpr std::size_t tlsBatchBytes = 128 * 1024;
// Received TLS bytes per read: a whole record with its header and tag.
constexpr std::size_t tlsReadBytes = 16 * 1024 + 512;
// Answers up to this size travel in the same send (and TLS record) as the
// head.
constexpr std::size_t inlineBodyBytes = 16 * 1024;
// Steps that follow at once rather than through the I/O loop, before the
// stack is unwound: a long answer is many steps.
constexpr int maxDepth = 8;

std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class Connection final : public Closable, public std::enable_shared_from_this<Connection> {
  public:
    Connection(ServerCore& core, std::uint64_t slot, tcp::socket socket, std::string remoteAddress,
               std::uint16_t remotePort)
        : core_(core),
          slot_(slot),
          socket_(std::move(socket)),
          timer_(socket_.get_executor()),
          remoteAddress_(std::move(remoteAddress)),
          remotePort_(remotePort),
          requestStart_(SteadyClock::now()) {}

    ~Connection() override {
        if (fileFd_ >= 0) ::close(fileFd_);
        core_.table->release(slot_);
    }

    void start() {
        error_code ec;
        socket_.non_blocking(true, ec);
        if (ec) return shutdown();
        // The header timeout runs from here, the TLS handshake included.
        // Nothing is allocated for the connection before its first byte.
        setDeadline(headerDeadline());
        awaitByte(core_.tls ? &Connection::handshake : &Connection::readRequest);
    }

    void closeNow() override {
        asio::post(socket_.get_executor(), [self = shared_from_this()] { self->shutdown(); });
    }

  private:
    using Step = void (Connection::*)();
    // What a read from the socket gave: bytes; nothing yet, and the step
    // follows when bytes come; or the end of the connection.
    enum class Received { some, later, none };

    const ServerSettings& settings() const { return core_.settings; }
    int fd() { return socket_.native_handle(); }

    // ---- steps ----

    void next(Step step) {
        if (depth_ < maxDepth) {
            ++depth_;
            (this->*step)();
            --depth_;
            return;
        }
        asio::post(socket_.get_executor(),
                   [self = shared_from_this(), step] { (self.get()->*step)(); });
    }

    // ---- deadlines ----

    SteadyClock::time_point headerDeadline() const {
        auto d = never;
        if (settings().readHeaderTimeout.count() > 0)
            d = requestStart_ + settings().readHeaderTimeout;
        if (settings().readTimeout.count() > 0)
            d = std::min(d, requestStart_ + settings().readTimeout);
        return d;
    }
    SteadyClock::time_point requestDeadline() const {
        if (settings().readTimeout.count() > 0) return requestStart_ + settings().readTimeout;
        return never;
    }

    // One timer wait at a time: a later deadline leaves the armed wait in
    // place, which looks again when it fires; only an earlier one re-arms.
    void setDeadline(SteadyClock::time_point t) {
        deadline_ = t;
        if (t >= armed_) return;
        armed_ = t;
        timer_.expires_at(t);
        timer_.async_wait([self = shared_from_this()](error_code ec) { self->onTimer(ec); });
    }

    void onTimer(error_code ec) {
        if (ec || ended_) return;
        if (SteadyClock::now() >= deadline_) return shutdown();
        armed_ = never;
        if (deadline_ != never) setDeadline(deadline_);
    }

    // ---- receiving ----

    // Waits for one byte without holding any buffer: idle connections cost
    // only their socket.
    void awaitByte(Step then) {
        socket_.async_receive(asio::buffer(&byte_, 1),
                              [self = shared_from_this(), then](error_code ec, std::size_t n) {
                                  if (ec || n == 0) return self->shutdown();
                                  self->onByte(then);
                              });
    }

    void onByte(Step then) {
        if (core_.tls && !tls_) {
            tls_ = TlsLayer::accept(core_.tls);
            if (!tls_) return shutdown();
        }
        auto room = rawSpace(1);
        room[0] = byte_;
        commitRaw(1);
        (this->*then)();
    }

    // Where bytes from the socket go: the TLS layer's input, or the parser's
    // buffer.
    std::span<std::uint8_t> rawSpace(std::size_t want) {
        if (tls_) return tls_->input().space(want);
        auto b = buffer_.prepare(want);
        return {static_cast<std::uint8_t*>(b.data()), b.size()};
    }
    void commitRaw(std::size_t n) {
        if (tls_)
            tls_->input().commit(n);
        else
            buffer_.commit(n);
    }

    Received receive(Step then) {
        auto room = rawSpace(tls_ ? tlsReadBytes : readingBody_ ? 65536 : 4096);
        for (;;) {
            ssize_t n = ::recv(fd(), room.data(), room.size(), 0);
            if (n > 0) {
                commitRaw(static_cast<std::size_t>(n));
                return Received::some;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            shutdown();  // closed by the peer, or failed
            return Received::none;
        }
        socket_.async_read_some(asio::buffer(room.data(), room.size()),
                                [self = shared_from_this(), then](error_code ec, std::size_t n) {
                                    if (ec || n == 0) return self->shutdown();
                                    self->commitRaw(n);
                                    (self.get()->*then)();
                                });
        return Received::later;
    }

    bool hasBuffered() const { return buffer_.size() > 0 || (tls_ && tls_->hasInput()); }

    // More bytes for the parser.
    Received pull() {
        for (;;) {
            if (tls_) {
                auto room = buffer_.prepare(16 * 1024);
                std::size_t n = 0;
                auto status = tls_->read({static_cast<std::uint8_t*>(room.data()), room.size()}, n);
                if (status == TlsStatus::done) {
                    buffer_.commit(n);
                    return Received::some;
                }
                if (status != TlsStatus::needInput) {
                    abandon();
                    return Received::none;
                }
                // Reading may call for an answer (a key update) first.
                if (!tls_->output().empty()) {
                    flush(&Connection::parse);
                    return Received::later;
                }
            }
            auto r = receive(&Connection::parse);
            if (r != Received::some || !tls_) return r;
        }
    }

    // ---- TLS ----

    void handshake() {
        for (;;) {
            auto status = tls_->handshake();
            if (status == TlsStatus::done) return flush(&Connection::readRequest);
            if (status != TlsStatus::needInput) return abandon();
            if (!tls_->output().empty()) return flush(&Connection::handshake);
            if (receive(&Connection::handshake) != Received::some) return;
        }
    }

    enum class Sent { all, blocked, failed };

    // Sends from `queue` what the socket takes at once.
    Sent sendNow(ByteQueue& queue) {
        while (!queue.empty()) {
            auto bytes = queue.bytes();
            ssize_t n = ::send(fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n > 0) {
                queue.consume(static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Sent::blocked;
            return Sent::failed;
        }
        return Sent::all;
    }

    // Sends what the TLS layer has encrypted, then takes the step.
    void flush(Step then) {
        auto& out = tls_->output();
        switch (sendNow(out)) {
            case Sent::all:
                return next(then);
            case Sent::failed:
                return shutdown();
            case Sent::blocked:
                break;
        }
        auto bytes = out.bytes();
        socket_.async_write_some(asio::buffer(bytes.data(), bytes.size()),
                                 [self = shared_from_this(), then](error_code ec, std::size_t n) {
                                     if (ec) return self->shutdown();
                                     self->tls_->output().consume(n);
                                     self->flush(then);
                                 });
    }

    // A failed TLS exchange: the alert OpenSSL wrote goes out if it can at
    // once, and the connection ends.
    void abandon() {
        if (tls_ && !tls_->output().empty()) {
            auto bytes = tls_->output().bytes();
            (void)::send(fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        shutdown();
    }

    // ---- requests ----

    void readRequest() {
        if (core_.closed || ended_) return shutdown();
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(settings().maxHeaderBytes));
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        readingBody_ = false;
        if (first_ || hasBuffered()) {
            setDeadline(headerDeadline());
            return parse();
        }
        // Wait for the first byte of the next request under the idle timeout;
        // the header timeout starts when it arrives.
        releaseIdle();
        setDeadline(settings().idleTimeout.count() > 0 ? SteadyClock::now() + settings().idleTimeout
                                                       : never);
        awaitByte(&Connection::beginRequest);
    }

    void beginRequest() {
        requestStart_ = SteadyClock::now();
        setDeadline(headerDeadline());
        parse();
    }

    void parse() {
        for (;;) {
            if (buffer_.size() > 0) {
                error_code ec;
                std::size_t used = parser_->put(buffer_.data(), ec);
                buffer_.consume(used);
                if (readingBody_ && request_.sink && !drainToSink()) return refuseBody();
                if (ec && ec != http::error::need_more)
                    return readingBody_ ? onBody(ec) : failRead(ec);
                if (!readingBody_ && parser_->is_header_done()) return onHeader();
                if (readingBody_ && parser_->is_done()) return onBody({});
                if (!ec && used > 0 && buffer_.size() > 0) continue;
            }
            if (pull() != Received::some) return;
        }
    }

    void onHeader() {
        auto& msg = parser_->get();
        // HTTP/1.1 asks for exactly one Host header.
        if (msg.version() == 11) {
            auto hosts = msg.count(http::field::host);
            if (hosts == 0)
                return writeRaw(plainError(400, "Bad Request: missing required Host header"));
            if (hosts > 1) return writeRaw(plainError(400, "Bad Request: too many Host headers"));
        }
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
        if (settings().bodySink) request_.sink = settings().bodySink(request_);

        auto length = parser_->content_length();
        if (length && *length > bodyLimit()) {
            // Never read a body that is announced as too large: the handler
            // answers with what it has, and the connection closes.
            request_.bodyTooLarge = true;
            keepAlive_ = false;
            return dispatch();
        }
        if (parser_->is_done()) return dispatch();
        parser_->body_limit(bodyLimit());
        parser_->eager(true);
        readingBody_ = true;
        setDeadline(requestDeadline());
        if (equalsIgnoringCase(request_.headers.get("Expect"), "100-continue")) {
            head_ = "HTTP/1.1 100 Continue\r\n\r\n";
            return startSend({}, &Connection::parse);
        }
        parse();
    }

    std::uint64_t bodyLimit() const {
        return settings().bodyLimit ? settings().bodyLimit(request_.method, request_.path)
                                    : settings().defaultBodyLimit;
    }

    void onBody(error_code ec) {
        if (ec == http::error::body_limit) {
            request_.bodyTooLarge = true;
            keepAlive_ = false;
        } else if (ec) {
            return failRead(ec);
        }
        request_.body = std::move(parser_->get().body());
        if (request_.bodyTooLarge && request_.body.size() > bodyLimit())
            request_.body.resize(bodyLimit());
        dispatch();
    }

    // Hands what the parser has read of the body to the request's sink.
    bool drainToSink() {
        auto& body = parser_->get().body();
        if (body.empty()) return true;
        bool more =
            request_.sink->write({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
        body.clear();
        return more;
    }

    // The sink wants no more: the rest of the body is never read.
    void refuseBody() {
        keepAlive_ = false;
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
        setDeadline(never);
        first_ = false;
        parser_.reset();
        writeDeadline_ = settings().writeTimeout.count() > 0
                             ? SteadyClock::now() + settings().writeTimeout
                             : never;
        if (settings().answerInline && settings().answerInline(request_)) {
            auto request = std::move(request_);
            auto [response, plan] = answer(request);
            return writeResponse(std::move(response), plan, request.method == "HEAD");
        }
        core_.pool->post([self = shared_from_this(), request = std::move(request_)]() mutable {
            auto [response, plan] = self->answer(request);
            bool head = request.method == "HEAD";
            auto executor = self->socket_.get_executor();
            asio::post(executor,
                       [self = std::move(self), response = std::move(response), plan,
                        head]() mutable { self->writeResponse(std::move(response), plan, head); });
        });
    }

    std::pair<Response, FilePlan> answer(Request& request) {
        Response response;
        try {
            response = core_.handler(request);
        } catch (...) {
            response = Response{};
            response.status = 500;
            response.headers.set("Content-Type", "text/plain; charset=utf-8");
            response.body = "Internal Server Error\n";
        }
        FilePlan plan;
        if (response.file) plan = planFile(request, response);
        return {std::move(response), plan};
    }

    // ---- answers ----

    void writeResponse(Response response, FilePlan plan, bool head) {
        fileFd_ = plan.fd;
        if (ended_ || core_.closed || SteadyClock::now() >= writeDeadline_) return shutdown();
        response_ = std::move(response);
        Pieces body;
        std::uint64_t length = 0;
        if (response_.file) {
            length = plan.length;
            fileOffset_ = plan.offset;
            fileRemaining_ = head ? 0 : plan.length;
        } else if (response_.shared) {
            body = response_.shared->pieces;
            length = response_.shared->size();
        } else {
            body = {bytesOf(response_.body)};
            length = response_.body.size();
        }
        if (!statusHasBody(response_.status)) {
            body.clear();
            length = 0;
            fileRemaining_ = 0;
        }
        if (head) body.clear();

        keepAlive_ = keepAlive_ && !core_.closed;
        head_.clear();
        appendResponseHead(head_, response_, length, keepAlive_);
        if (!response_.file && length <= inlineBodyBytes) {
            for (auto piece : body)
                head_.append(reinterpret_cast<const char*>(piece.data()), piece.size());
            body.clear();
        }
        setDeadline(writeDeadline_);
        startSend(std::move(body), &Connection::writeFile);
    }

    void writeFile() {
        if (fileRemaining_ == 0) return afterResponse();
        chunk_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(fileRemaining_, 64 * 1024)));
        ssize_t n = ::pread(fileFd_, chunk_.data(), chunk_.size(), static_cast<off_t>(fileOffset_));
        if (n <= 0) return shutdown();  // the file shrank: the length sent can no longer be met
        fileOffset_ += static_cast<std::uint64_t>(n);
        fileRemaining_ -= static_cast<std::uint64_t>(n);
        head_.clear();
        startSend({{chunk_.data(), static_cast<std::size_t>(n)}}, &Connection::writeFile);
    }

    void afterResponse() {
        if (fileFd_ >= 0) {
            ::close(fileFd_);
            fileFd_ = -1;
        }
        response_ = {};
        pieces_.clear();
        if (!keepAlive_ || core_.closed) return lingerClose();
        readRequest();
    }

    void writeRaw(std::string text) {
        head_ = std::move(text);
        keepAlive_ = false;
        setDeadline(SteadyClock::now() + std::chrono::seconds(2));
        startSend({}, &Connection::lingerClose);
    }

    // ---- sending ----

    // Sends head_ and then the body's pieces, and takes the step.
    void startSend(Pieces body, Step then) {
        headSent_ = 0;
        pieces_ = std::move(body);
        piece_ = 0;
        pieceSent_ = 0;
        skipEmptyPieces();
        afterSend_ = then;
        if (tls_)
            sendTls();
        else
            sendPlain();
    }

    bool allSent() const { return headSent_ == head_.size() && piece_ == pieces_.size(); }
    std::span<const std::uint8_t> pieceLeft() const { return pieces_[piece_].subspan(pieceSent_); }

    void advanceSent(std::size_t n) {
        auto fromHead = std::min(n, head_.size() - headSent_);
        headSent_ += fromHead;
        n -= fromHead;
        while (n > 0 && piece_ < pieces_.size()) {
            auto take = std::min(n, pieceLeft().size());
            pieceSent_ += take;
            n -= take;
            skipEmptyPieces();
        }
    }

    void skipEmptyPieces() {
        while (piece_ < pieces_.size() && pieceSent_ == pieces_[piece_].size()) {
            ++piece_;
            pieceSent_ = 0;
        }
    }

    // What is left to send, as at most `max` buffers.
    template <class Buffer>
    std::size_t gather(Buffer* out, std::size_t max) const {
        std::size_t count = 0;
        if (headSent_ < head_.size())
            out[count++] =
                Buffer{const_cast<char*>(head_.data()) + headSent_, head_.size() - headSent_};
        for (auto i = piece_; i < pieces_.size() && count < max; ++i) {
            auto piece = i == piece_ ? pieceLeft() : pieces_[i];
            out[count++] = Buffer{const_cast<std::uint8_t*>(piece.data()), piece.size()};
        }
        return count;
    }

    void sendPlain() {
        constexpr std::size_t batch = 64;
        for (;;) {
            if (allSent()) return next(afterSend_);
            std::array<iovec, batch> iov{};
            msghdr msg{};
            msg.msg_iov = iov.data();
            msg.msg_iovlen = gather(iov.data(), batch);
            ssize_t n = ::sendmsg(fd(), &msg, MSG_NOSIGNAL);
            if (n > 0) {
                advanceSent(static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            return shutdown();
        }
        std::vector<asio::const_buffer> left(batch);
        left.resize(gather(left.data(), batch));
        socket_.async_write_some(left,
                                 [self = shared_from_this()](error_code ec, std::size_t sent) {
                                     if (ec) return self->shutdown();
                                     self->advanceSent(sent);
                                     self->sendPlain();
                                 });
    }

    // Encrypts a batch into the thread's scratch queue and sends it at once;
    // only what the socket does not take stays with the connection, so that
    // answers allocate nothing on their way out. Small pieces are gathered
    // into whole records first: one record each would cost more than the
    // pieces.
    void sendTls() {
        auto& out = tls_->output();
        if (!out.empty()) return flush(&Connection::sendTls);
        thread_local ByteQueue scratch;
        thread_local ByteQueue staged;
        constexpr std::size_t recordBytes = 16 * 1024;
        auto seal = [&](std::span<const std::uint8_t> bytes) {
            return tls_->write(bytes, scratch) == TlsStatus::done;
        };
        auto sealStaged = [&] {
            bool sealed = staged.empty() || seal(staged.bytes());
            staged.consume(staged.size());
            return sealed;
        };
        std::size_t budget = tlsBatchBytes;
        if (headSent_ < head_.size()) {
            staged.append(head_.data() + headSent_, head_.size() - headSent_);
            budget -= std::min(budget, head_.size() - headSent_);
            headSent_ = head_.size();
        }
        bool sealed = true;
        while (sealed && budget > 0 && piece_ < pieces_.size()) {
            auto bytes = pieceLeft().first(std::min(budget, pieceLeft().size()));
            if (bytes.size() >= recordBytes / 4) {
                sealed = sealStaged() && seal(bytes);
            } else {
                staged.append(bytes.data(), bytes.size());
                if (staged.size() >= recordBytes) sealed = sealStaged();
            }
            budget -= bytes.size();
            advanceSent(bytes.size());
        }
        if (!sealed || !sealStaged()) {
            scratch.consume(scratch.size());
            return shutdown();
        }
        if (sendNow(scratch) == Sent::failed) {
            scratch.consume(scratch.size());
            return shutdown();
        }
        if (!scratch.empty()) {
            out.append(scratch.bytes().data(), scratch.size());
            scratch.consume(scratch.size());
        }
        flush(allSent() ? afterSend_ : &Connection::sendTls);
    }

    // ---- closing ----

    // Closes after an answer while the peer may still be sending (a body
    // that was refused unread): closing a socket with unread data makes the
    // kernel reset the connection, and the peer could lose the answer. So
    // the sending side is shut first and what still arrives is read and
    // dropped for a short while.
    void lingerClose() {
        error_code ec;
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        if (ec) return shutdown();
        setDeadline(SteadyClock::now() + std::chrono::milliseconds(500));
        drained_ = 0;
        drain();
    }

    void drain() {
        chunk_.resize(16384);
        socket_.async_read_some(asio::buffer(chunk_),
                                [self = shared_from_this()](error_code ec, std::size_t n) {
                                    if (ec || self->drained_ + n > (4u << 20))
                                        return self->shutdown();
                                    self->drained_ += n;
                                    self->drain();
                                });
    }

    // Ends the connection without a TLS close_notify exchange: every answer
    // is delimited by its length, so nothing is lost, and waiting for the
    // peer's reply could keep the connection open indefinitely.
    void shutdown() {
        if (ended_) return;
        ended_ = true;
        error_code ec;
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
        timer_.cancel();
    }

    // Gives back what only a request in progress needs.
    void releaseIdle() {
        if (buffer_.size() == 0) buffer_.shrink_to_fit();
        if (tls_) tls_->releaseIdle();
        std::vector<std::uint8_t>().swap(chunk_);
        if (head_.capacity() > 4096) std::string().swap(head_);
    }

    ServerCore& core_;
    const std::uint64_t slot_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    SteadyClock::time_point deadline_ = never;
    SteadyClock::time_point armed_ = never;
    std::unique_ptr<TlsLayer> tls_;
    std::uint8_t byte_ = 0;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Request request_;
    Response response_;
    std::string head_;
    std::size_t headSent_ = 0;
    Pieces pieces_;
    std::size_t piece_ = 0, pieceSent_ = 0;
    Step afterSend_ = nullptr;
    std::vector<std::uint8_t> chunk_;
    std::size_t drained_ = 0;
    int fileFd_ = -1;
    std::uint64_t fileOffset_ = 0, fileRemaining_ = 0;
    std::string remoteAddress_;
    std::uint16_t remotePort_ = 0;
    SteadyClock::time_point requestStart_;
    SteadyClock::time_point writeDeadline_ = never;
    int depth_ = 0;
    bool first_ = true;
    bool keepAlive_ = true;
    bool readingBody_ = false;
    bool ended_ = false;
};

}  // namespace

void serve(ServerCore& core, std::uint64_t slot, tcp::socket socket, std::string remoteAddress,
           std::uint16_t remotePort) {
    auto connection = std::make_shared<Connection>(core, slot, std::move(socket),
                                                   std::move(remoteAddress), remotePort);
    core.table->attach(slot, connection);
    if (core.closed) return connection->closeNow();
    connection->start();
}

}  // namespace scribolta::net::detail
