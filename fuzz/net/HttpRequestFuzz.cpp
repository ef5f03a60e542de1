// Sends each input as raw bytes to a real server on loopback, which parses
// the request head and body the way every server of the program does and
// hands the body to readJSON. The server must answer or close, never crash
// or stall: each exchange has a time limit, and a stall aborts the run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "net/HttpServer.h"
#include "net/JsonBody.h"

namespace {

using namespace scribolta;

struct Sample {
    std::string Name;
    std::int64_t At = 0;
    std::vector<std::string> Tags;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("name", &Sample::Name), json::field("at", &Sample::At),
                          json::field("tags", &Sample::Tags)};
    }
};

net::Server& server() {
    static std::unique_ptr<net::Server> s = [] {
        net::ServerSettings settings;
        settings.readHeaderTimeout = std::chrono::seconds(2);
        settings.readTimeout = std::chrono::seconds(2);
        settings.writeTimeout = std::chrono::seconds(2);
        settings.idleTimeout = std::chrono::seconds(2);
        settings.maxHeaderBytes = 8192;
        settings.defaultBodyLimit = net::maxJsonBodyBytes;
        auto r = net::Server::listen("127.0.0.1:0", settings, [](net::Request& request) {
            net::Response response;
            Sample sample;
            if (auto read = net::readJSON(request, sample); !read)
                net::writeJSONError(response, 400, read.error().text());
            else
                net::writeJSON(response, 200, sample);
            return response;
        });
        if (!r) std::abort();
        return std::move(*r);
    }();
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& s = server();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(s.port());
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) std::abort();
    (void)::send(fd, data, size, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // The server has seen the end of the input: it must answer and close
    // well within its own timeouts.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char buf[65536];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) std::abort();  // a stalled server
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        if (::recv(fd, buf, sizeof buf, 0) <= 0) break;
    }
    ::close(fd);
    return 0;
}
