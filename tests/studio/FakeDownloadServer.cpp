/*
 * Serves canned files over HTTP on a loopback port, one thread per connection: acceptLoop hands
 * each socket to answer, which reads the path, counts it and writes the configured status, headers
 * and body, perhaps stalling part-way. mu_ guards the tables, open sockets and workers shared with
 * the test thread. The destructor sets stopping_, breaks every socket and the listener, wakes
 * stalled workers and joins all threads.
 */
#include "FakeDownloadServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace scribolta::studio::testing {
namespace {

// Retries EINTR and short writes. MSG_NOSIGNAL turns a closed peer into a false return instead of
// SIGPIPE.
bool sendAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// The request's path, from "GET /path HTTP/1.1".
std::string readRequestPath(int fd) {
    // Stops at the blank line or 64 KiB. "GET /a.bin HTTP/1.1" gives "/a.bin", and a failed read
    // gives an empty path that counts and misses like any unknown one.
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        head.append(buffer, static_cast<std::size_t>(n));
    }
    auto first = head.find(' ');
    auto second = head.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) return {};
    return head.substr(first + 1, second - first - 1);
}

}  // namespace

FakeDownloadServer::FakeDownloadServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port lets the kernel choose one, and getsockname reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 64);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

FakeDownloadServer::~FakeDownloadServer() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
        // Shutting sockets down wakes workers blocked in recv, and notify_all wakes those parked
        // in a stall.
        for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    }
    cv_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    // The acceptor is joined first so workers_ stops growing before it is walked.
    acceptor_.join();
    for (auto& w : workers_) w.join();
    ::close(listener_);
}

void FakeDownloadServer::serve(const std::string& path, FakeFile file) {
    std::lock_guard lock(mu_);
    files_[path] = std::move(file);
}

std::string FakeDownloadServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int FakeDownloadServer::requests(const std::string& path) {
    std::lock_guard lock(mu_);
    return requests_[path];
}

bool FakeDownloadServer::waitStalled(std::chrono::milliseconds wait) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, wait, [this] { return stalled_ > 0; });
}

void FakeDownloadServer::acceptLoop() {
    for (;;) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(mu_);
        // stopping_ is read under the lock the destructor sets it with, so no worker starts after
        // the destructor has walked connections_.
        if (fd < 0 || stopping_) {
            if (fd >= 0) ::close(fd);
            if (stopping_ || (errno != EINTR && errno != ECONNABORTED)) return;
            continue;
        }
        connections_.push_back(fd);
        workers_.emplace_back([this, fd] { answer(fd); });
    }
}

void FakeDownloadServer::answer(int fd) {
    std::string path = readRequestPath(fd);
    FakeFile file;
    bool known = false;
    {
        std::lock_guard lock(mu_);
        ++requests_[path];
        if (auto it = files_.find(path); it != files_.end()) file = it->second, known = true;
    }
    if (!known) file = FakeFile{std::make_shared<const std::string>("not found"), 404};
    const std::string& body = *file.body;
    std::string head = "HTTP/1.1 " + std::to_string(file.status) + " Fake\r\nConnection: close\r\n";
    std::int64_t announced = file.announced.value_or(static_cast<std::int64_t>(body.size()));
    if (announced >= 0) head += "Content-Length: " + std::to_string(announced) + "\r\n";
    if (!file.location.empty()) head += "Location: " + file.location + "\r\n";
    head += "\r\n";
    // With stallAfter 10 and a 100-byte body, 10 bytes go out and the worker then waits for
    // stopping_.
    std::size_t sent = std::min(body.size(), file.stallAfter.value_or(body.size()));
    if (sendAll(fd, head.data(), head.size()) && sendAll(fd, body.data(), sent) &&
        file.stallAfter) {
        std::unique_lock lock(mu_);
        ++stalled_;
        cv_.notify_all();
        cv_.wait(lock, [this] { return stopping_; });
    }
    ::shutdown(fd, SHUT_WR);
    // Lets the client read to the end before the socket goes away.
    char drain[1024];
    while (::recv(fd, drain, sizeof drain, 0) > 0) {
    }
    std::lock_guard lock(mu_);
    connections_.erase(std::remove(connections_.begin(), connections_.end(), fd),
                       connections_.end());
    ::close(fd);
}

}  // namespace scribolta::studio::testing
