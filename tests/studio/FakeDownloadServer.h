#pragma once
// A download server on loopback that plays the places the local AI fetches
// from, including the ways they go wrong: another status, a wrong announced
// length, a body without a length, a stall part-way.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace scribolta::studio::testing {

struct FakeFile {
    std::shared_ptr<const std::string> body;
    int status = 200;
    // The Content-Length sent: the body's size when not set, none at all
    // (the end of the body is the end of the connection) when negative.
    std::optional<std::int64_t> announced{};
    // After this many bytes of the body the server sends nothing more until
    // it is destroyed.
    std::optional<std::size_t> stallAfter{};
    std::string location{};  // a Location header, for redirects
};

class FakeDownloadServer {
  public:
    FakeDownloadServer();
    ~FakeDownloadServer();
    FakeDownloadServer(const FakeDownloadServer&) = delete;
    FakeDownloadServer& operator=(const FakeDownloadServer&) = delete;

    void serve(const std::string& path, FakeFile file);
    void serve(const std::string& path, std::string body) {
        serve(path, FakeFile{std::make_shared<const std::string>(std::move(body))});
    }
    std::string url(const std::string& path) const;
    // GET requests answered for the path so far.
    int requests(const std::string& path);
    // Blocks until a body has started stalling.
    bool waitStalled(std::chrono::milliseconds wait);

  private:
    void acceptLoop();
    void answer(int fd);

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::mutex mu_;
    std::condition_variable cv_;
    bool stopping_ = false;
    int stalled_ = 0;
    std::map<std::string, FakeFile> files_;
    std::map<std::string, int> requests_;
    std::vector<int> connections_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace scribolta::studio::testing
