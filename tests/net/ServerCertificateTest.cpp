/*
 * Tests fetching a server's certificate over TLS against three kinds of peer: the project's own
 * HTTPS server, a bare OpenSSL server that sends a two-certificate chain, and a listener that
 * completes connections in the kernel but never speaks or, once closed, refuses them. fetchWithin
 * builds the options every test shares. The expected texts show how a good fetch, a wrong chain
 * and each transport failure are reported.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "TestTls.h"
#include "net/HttpServer.h"
#include "net/ServerCertificate.h"
#include "support/Matchers.h"

namespace scribolta::net {
namespace {

using namespace std::chrono_literals;
using scribolta::testing::ErrorIs;

// The text the fetch is told to report when the server does not present exactly one certificate;
// the two-certificate test compares its error against it.
constexpr std::string_view notOne = "Certificato inatteso";

CertificateFetch fetchWithin(std::chrono::milliseconds timeout) {
    CertificateFetch how;
    // Matches the DNS name makeTestCertificate puts in its certificates by default.
    how.serverName = "scribolta.local";
    how.timeout = timeout;
    how.notOneCertificateText = notOne;
    return how;
}

IpAddress loopback() {
    // Dereferenced without a check, since the literal is a valid IPv4 address.
    return *parseIp("127.0.0.1");
}

// A listening socket on loopback that never accepts: connections complete
// in the kernel and then hear nothing.
struct SilentListener {
    // Initialised before the constructor body runs, so bind and listen below work on it.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::uint16_t port = 0;
    // Binds to loopback on port zero so the kernel picks a free port, which getsockname reads
    // back; with a backlog of 8, up to that many connections complete with no accept at all.
    SilentListener() {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(fd, 8);
        socklen_t len = sizeof sa;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    ~SilentListener() { ::close(fd); }
};

// A unique_ptr whose deleter type is a captureless lambda calling Free, so each OpenSSL object is
// released through its own free function without a stored function pointer.
template <class T, auto Free>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

// Parses the first PEM certificate in the text through a memory BIO; the result is empty if
// parsing fails.
Owned<X509, X509_free> certificateOf(const std::string& pem) {
    Owned<BIO, BIO_free> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return Owned<X509, X509_free>(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

// A TLS server on OpenSSL alone that presents its certificate together
// with another one, for one connection.
struct ChainServer : SilentListener {
    std::thread thread;
    ChainServer(const scribolta::testing::TestCertificate& leaf,
                const scribolta::testing::TestCertificate& extra) {
        Owned<SSL_CTX, SSL_CTX_free> ctx(SSL_CTX_new(TLS_server_method()));
        Owned<BIO, BIO_free> keyBio(BIO_new_mem_buf(leaf.privateKeyPEM.data(),
                                                    static_cast<int>(leaf.privateKeyPEM.size())));
        Owned<EVP_PKEY, EVP_PKEY_free> key(
            PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
        // SSL_CTX_use_certificate and SSL_CTX_add1_chain_cert take their own references, so the
        // temporary from certificateOf can be freed at the end of each statement.
        SSL_CTX_use_certificate(ctx.get(), certificateOf(leaf.certificatePEM).get());
        SSL_CTX_use_PrivateKey(ctx.get(), key.get());
        SSL_CTX_add1_chain_cert(ctx.get(), certificateOf(extra.certificatePEM).get());
        // The context moves into the thread, which serves a single connection: one accept, one
        // handshake, then close.
        thread = std::thread([this, ctx = std::move(ctx)] {
            int c = ::accept(fd, nullptr, nullptr);
            // accept fails once the destructor shuts the listening socket down, so a test that
            // never connects still lets the thread end.
            if (c < 0) return;
            Owned<SSL, SSL_free> ssl(SSL_new(ctx.get()));
            SSL_set_fd(ssl.get(), c);
            SSL_accept(ssl.get());
            ::close(c);
        });
    }
    // Runs before the SilentListener destructor, so the thread is joined while fd is still open,
    // and fd is closed only afterwards.
    ~ChainServer() {
        ::shutdown(fd, SHUT_RDWR);
        thread.join();
    }
};

TEST(ServerCertificate, ReturnsTheOneCertificateTheServerPresents) {
    auto cert = scribolta::testing::makeTestCertificate();
    ServerSettings settings;
    settings.tls = TlsSettings{cert.certificatePEM, cert.privateKeyPEM};
    // Port 0 lets the server choose its port, read back through port().
    auto server = *Server::listen("127.0.0.1:0", settings, [](Request&) { return Response{}; });
    auto fetched = fetchServerCertificate(loopback(), server->port(), fetchWithin(3s));
    ASSERT_TRUE(fetched) << fetched.error().text();
    // The fetched certificate is exactly the PEM text the server was configured with.
    EXPECT_EQ(*fetched, cert.certificatePEM);
}

TEST(ServerCertificate, RefusesAServerThatPresentsTwo) {
    auto leaf = scribolta::testing::makeTestCertificate();
    auto extra = scribolta::testing::makeTestCertificate("other.local");
    ChainServer server(leaf, extra);
    EXPECT_THAT(fetchServerCertificate(loopback(), server.port, fetchWithin(3s)),
                ErrorIs(std::string(notOne)));
}

TEST(ServerCertificate, GivesTransportFailuresTheirText) {
    SilentListener silent;
    auto start = std::chrono::steady_clock::now();
    // The silent listener completes the TCP connection but never answers, so the handshake runs
    // into the 300 ms timeout; the elapsed-time check shows the fetch gives up well within 2 s.
    EXPECT_THAT(
        fetchServerCertificate(loopback(), silent.port, fetchWithin(300ms)),
        ErrorIs("tls: handshake with 127.0.0.1:" + std::to_string(silent.port) + ": i/o timeout"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

    // Closing the listener makes the same port refuse connections; fd is set to -1 so the
    // destructor's close cannot act on a descriptor number that may have been handed out again.
    std::uint16_t closedPort = silent.port;
    ::close(silent.fd);
    silent.fd = -1;
    EXPECT_THAT(fetchServerCertificate(loopback(), closedPort, fetchWithin(3s)),
                ErrorIs("dial tcp 127.0.0.1:" + std::to_string(closedPort) +
                        ": connect: Connection refused"));
}

}  // namespace
}  // namespace scribolta::net
