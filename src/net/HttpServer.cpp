#include "net/HttpServer.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/resource.h>

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <charconv>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "net/Address.h"
#include "net/ConnectionTable.h"
#include "net/ServerConnection.h"
#include "net/WorkerPool.h"

namespace scribolta::net {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

using SslContext = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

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

// A connection that was never served is reset rather than closed, so that
// no TIME_WAIT state is left behind for it.
void refuse(tcp::socket& socket) {
    error_code ec;
    socket.set_option(asio::socket_base::linger(true, 0), ec);
    socket.close(ec);
}

// The total limit, kept below the descriptors this process may open, with
// room for its files and other sockets.
std::size_t connectionLimit(std::size_t wanted) {
    constexpr rlim_t reserve = 64;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
    rlim_t room = limit.rlim_cur > 2 * reserve ? limit.rlim_cur - reserve : limit.rlim_cur / 2;
    return std::min<std::size_t>(wanted, static_cast<std::size_t>(room));
}

// Gives the heap's free pages back after a burst of connections; otherwise
// the process keeps its largest size for good.
void releaseFreeMemory() {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

}  // namespace

struct Server::Impl {
    Impl(ServerSettings s, Handler h)
        : table({s.maxConnectionsPerAddress, connectionLimit(s.maxConnections)}, burstConnections,
                [this] {
                    if (!core.closed) pool.post(releaseFreeMemory);
                }),
          acceptor(asio::make_strand(ioc)),
          pool(s.maxHandlerThreads) {
        core.settings = std::move(s);
        core.handler = std::move(h);
        core.pool = &pool;
        core.table = &table;
    }

    void accept();
    void admit(tcp::socket socket);

    // How far the number of open connections must fall from a peak before
    // memory is given back.
    static constexpr std::size_t burstConnections = 64;

    detail::ServerCore core;
    SslContext tls{nullptr, SSL_CTX_free};
    detail::ConnectionTable table;
    // Declared after what connections use while they are destroyed together
    // with the context's pending handlers.
    asio::io_context ioc;
    tcp::acceptor acceptor;
    tcp::endpoint localEndpoint;
    std::vector<std::thread> ioThreads;
    detail::WorkerPool pool;  // destroyed first: its jobs hold connections
};

void Server::Impl::accept() {
    // Handlers of the context refer to the server by pointer: the server
    // stops and joins the I/O threads before it is destroyed, and handlers
    // still queued then are destroyed without running.
    acceptor.async_accept(asio::make_strand(ioc), [self = this](error_code ec, tcp::socket socket) {
        if (self->core.closed || ec == asio::error::operation_aborted || !self->acceptor.is_open())
            return;
        if (!ec) {
            self->admit(std::move(socket));
            return self->accept();
        }
        // Out of descriptors or a similar passing failure: try again shortly
        // instead of spinning.
        auto timer = std::make_shared<asio::steady_timer>(self->acceptor.get_executor(),
                                                          std::chrono::milliseconds(50));
        timer->async_wait([self, timer](error_code) { self->accept(); });
    });
}

void Server::Impl::admit(tcp::socket socket) {
    error_code ec;
    auto remote = socket.remote_endpoint(ec);
    if (ec) return refuse(socket);
    auto address = remote.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    std::string text = address.to_string();
    auto slot = table.admit(text);
    if (!slot) return refuse(socket);
    socket.set_option(tcp::no_delay(true), ec);
    detail::serve(core, *slot, std::move(socket), std::move(text), remote.port());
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
    if (impl->core.settings.tls) {
        impl->tls.reset(SSL_CTX_new(TLS_server_method()));
        if (!impl->tls) {
            ERR_clear_error();
            return failure("tls: cannot create a context");
        }
        SSL_CTX* ctx = impl->tls.get();
        SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
        SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION);
        SSL_CTX_set_read_ahead(ctx, 1);
        TRY(loadCertificate(ctx, *impl->core.settings.tls));
        impl->core.tls = ctx;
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
    for (int i = 0; i < std::max(1, impl->core.settings.ioThreads); ++i)
        impl->ioThreads.emplace_back([raw = impl.get()] {
            // A connection whose handler runs has nothing pending in the
            // context; without the guard the thread could end between two
            // of its steps.
            auto guard = asio::make_work_guard(raw->ioc);
            raw->ioc.run();
        });
    return std::unique_ptr<Server>(new Server(std::move(impl)));
}

Result<void> checkTlsKeyPair(const TlsSettings& tls) {
    SslContext ctx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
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
    if (impl_->core.closed.exchange(true)) return;
    asio::post(impl_->acceptor.get_executor(), [impl = impl_.get()] {
        error_code ec;
        impl->acceptor.close(ec);
    });
    for (auto& c : impl_->table.open()) c->closeNow();
}

}  // namespace scribolta::net
