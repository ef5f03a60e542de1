#pragma once
// A bare TCP client for tests that must send what no HTTP library would:
// trickled, oversized or malformed requests, from a chosen loopback
// address, or read slowly.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace scribolta::testing {

class RawClient {
  public:
    // `source` picks the local address; a small `receiveBuffer` makes the
    // server wait for the reader.
    explicit RawClient(std::uint16_t port, const char* ip = "127.0.0.1",
                       const char* source = nullptr, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (source) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, source, &local.sin_addr);
            ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        inet_pton(AF_INET, ip, &sa.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    ~RawClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool connected() const { return connected_; }

    // False once the peer has closed or reset the connection.
    bool send(std::string_view data) {
        return ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(data.size());
    }

    // Everything received until the peer closes or the time runs out.
    std::string readUntilClosed(std::chrono::milliseconds limit, bool* closed = nullptr) {
        return readAtLeast(SIZE_MAX, limit, closed);
    }

    // What is received until `n` bytes came, the peer closes or the time
    // runs out.
    std::string readAtLeast(std::size_t n, std::chrono::milliseconds limit,
                            bool* closed = nullptr) {
        std::string out;
        auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[65536];
            ssize_t got = ::recv(fd_, buf, sizeof buf, 0);
            if (got <= 0) {
                if (closed) *closed = true;
                return out;
            }
            out.append(buf, static_cast<std::size_t>(got));
            if (out.size() >= n) break;
        }
        if (closed) *closed = false;
        return out;
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

}  // namespace scribolta::testing
