#pragma once
// A bare TLS 1.3 client for tests that send several requests at once or
// read slowly, which no HTTP library does. It accepts any certificate: the
// tests look at the server, not at the client's checks.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace scribolta::testing {

class TlsClient {
  public:
    // A small `receiveBuffer` makes the server wait for the reader.
    explicit TlsClient(std::uint16_t port, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return;
        ssl_ = SSL_new(context());
        SSL_set_fd(ssl_, fd_);
        SSL_set_tlsext_host_name(ssl_, "scribolta.local");
        connected_ = SSL_connect(ssl_) == 1;
    }
    ~TlsClient() {
        SSL_free(ssl_);
        if (fd_ >= 0) ::close(fd_);
    }
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    bool connected() const { return connected_; }

    bool send(std::string_view data) {
        std::size_t n = 0;
        return connected_ && SSL_write_ex(ssl_, data.data(), data.size(), &n) == 1 &&
               n == data.size();
    }

    // What is received until `n` bytes came, the peer closes or the time
    // runs out.
    std::string readAtLeast(std::size_t n, std::chrono::milliseconds limit) {
        std::string out;
        auto end = std::chrono::steady_clock::now() + limit;
        while (connected_ && out.size() < n) {
            auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            timeval tv{static_cast<time_t>(left.count() / 1'000'000),
                       static_cast<suseconds_t>(left.count() % 1'000'000)};
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            char buf[65536];
            std::size_t got = 0;
            if (SSL_read_ex(ssl_, buf, sizeof buf, &got) != 1) break;
            out.append(buf, got);
        }
        return out;
    }

  private:
    // One for every client; buffers are freed while a client waits, so that
    // tests can count what the server holds.
    static SSL_CTX* context() {
        static SSL_CTX* ctx = [] {
            SSL_CTX* made = SSL_CTX_new(TLS_client_method());
            SSL_CTX_set_min_proto_version(made, TLS1_3_VERSION);
            SSL_CTX_set_mode(made, SSL_MODE_RELEASE_BUFFERS);
            return made;
        }();
        return ctx;
    }

    int fd_ = -1;
    SSL* ssl_ = nullptr;
    bool connected_ = false;
};

}  // namespace scribolta::testing
