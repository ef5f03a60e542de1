#include "collab/Probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "collab/Certificate.h"
#include "collab/Client.h"
#include "net/Address.h"

namespace scribolta::collab {

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr std::chrono::seconds probeTimeout{3};
constexpr std::string_view unexpectedCertificateText = "Certificato inatteso";

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// What the handshake's check keeps: the one certificate, or why it failed.
struct Seen {
    X509* certificate = nullptr;
    bool unexpected = false;
    ~Seen() { X509_free(certificate); }
};

int seenIndex() {
    static int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Replaces chain verification: the server must present exactly one
// certificate, which is kept for the caller to pin.
int checkPresented(X509_STORE_CTX* ctx, void*) {
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(ctx, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* seen = static_cast<Seen*>(SSL_get_ex_data(ssl, seenIndex()));
    STACK_OF(X509)* chain = X509_STORE_CTX_get0_untrusted(ctx);
    X509* leaf = X509_STORE_CTX_get0_cert(ctx);
    int count = chain ? sk_X509_num(chain) : (leaf ? 1 : 0);
    if (count != 1 || !leaf) {
        seen->unexpected = true;
        X509_STORE_CTX_set_error(ctx, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    }
    X509_up_ref(leaf);
    X509_free(seen->certificate);
    seen->certificate = leaf;
    return 1;
}

std::string sslErrorText(std::string_view fallback) {
    unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (e == 0) return std::string(fallback);
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return buf;
}

// Waits until fd is ready for the given events or the deadline passes.
bool waitFor(int fd, short events, SteadyClock::time_point deadline) {
    for (;;) {
        auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, static_cast<int>(left));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

Result<void> connectWithin(int fd, const net::IpAddress& ip, std::uint16_t port,
                           const std::string& where, SteadyClock::time_point deadline) {
    sockaddr_storage ss{};
    socklen_t len = 0;
    if (ip.v6) {
        auto* sa = reinterpret_cast<sockaddr_in6*>(&ss);
        sa->sin6_family = AF_INET6;
        sa->sin6_port = htons(port);
        std::memcpy(&sa->sin6_addr, ip.bytes.data(), 16);
        len = sizeof *sa;
    } else {
        auto* sa = reinterpret_cast<sockaddr_in*>(&ss);
        sa->sin_family = AF_INET;
        sa->sin_port = htons(port);
        std::memcpy(&sa->sin_addr, ip.bytes.data(), 4);
        len = sizeof *sa;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0) return {};
    if (errno != EINPROGRESS)
        return failure("dial tcp " + where + ": connect: " + std::strerror(errno));
    if (!waitFor(fd, POLLOUT, deadline)) return failure("dial tcp " + where + ": i/o timeout");
    int error = 0;
    socklen_t errorLen = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLen);
    if (error != 0) return failure("dial tcp " + where + ": connect: " + std::strerror(error));
    return {};
}

}  // namespace

Result<HostInfo> Probe(std::string_view typed) {
    while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.front())))
        typed.remove_prefix(1);
    while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.back())))
        typed.remove_suffix(1);
    auto hostPort = net::splitHostPort(typed);
    if (!hostPort) return failure("Usa indirizzo:porta, come 10.0.0.12:47831");
    auto ip = net::parseIp(hostPort->host);
    auto port = net::parseUserPort(hostPort->port);
    if (!ip || !net::isPrivateOrLoopback(*ip) || !port)
        return failure("Usa l’indirizzo privato o VPN del PC presentatore");
    const std::string where = net::joinHostPort(ip->text(), hostPort->port);
    const auto deadline = SteadyClock::now() + probeTimeout;

    Fd socket{::socket(ip->v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (socket.fd < 0) return failure(std::string("socket: ") + std::strerror(errno));
    TRY(connectWithin(socket.fd, *ip, *port, where, deadline));

    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()),
                                                          SSL_CTX_free);
    if (!ctx) return failure(sslErrorText("tls: cannot create a context"));
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_3_VERSION);
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(ctx.get(), checkPresented, nullptr);
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx.get()), SSL_free);
    if (!ssl) return failure(sslErrorText("tls: cannot create a connection"));
    Seen seen;
    SSL_set_ex_data(ssl.get(), seenIndex(), &seen);
    SSL_set_tlsext_host_name(ssl.get(), std::string(serverName).c_str());
    SSL_set_fd(ssl.get(), socket.fd);
    for (;;) {
        int r = SSL_connect(ssl.get());
        if (r == 1) break;
        int e = SSL_get_error(ssl.get(), r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            if (!waitFor(socket.fd, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline))
                return failure("tls: handshake with " + where + ": i/o timeout");
            continue;
        }
        if (seen.unexpected) {
            ERR_clear_error();
            return failure(std::string(unexpectedCertificateText));
        }
        return failure("tls: handshake with " + where + ": " + sslErrorText("connection closed"));
    }
    // Closed at once: only the certificate was wanted.
    ssl.reset();
    if (!seen.certificate) return failure("Identità non disponibile");

    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(out.get(), seen.certificate);
    char* data = nullptr;
    long n = BIO_get_mem_data(out.get(), &data);
    std::string pem(data, static_cast<std::size_t>(n));
    auto pin = TRY(CertificatePin(pem));
    HostInfo info;
    info.Address = net::joinHostPort(hostPort->host, hostPort->port);
    info.Name = "PC presentatore";
    info.Certificate = std::move(pem);
    info.Pin = std::move(pin);
    return info;
}

}  // namespace scribolta::collab
