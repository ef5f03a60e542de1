#pragma once
// The open connections of a server: how many come from each address and
// how many there are in all, so that connections beyond the limits are
// refused before they cost anything, and a way to close every one.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace scribolta::net::detail {

struct Closable {
    virtual ~Closable() = default;
    virtual void closeNow() = 0;
};

class ConnectionTable {
  public:
    struct Limits {
        std::size_t perAddress = 0;
        std::size_t total = 0;
    };
    // `afterBurst` runs (outside the lock) when the number of open
    // connections has fallen to half of a peak at least `burst` higher.
    ConnectionTable(Limits limits, std::size_t burst, std::function<void()> afterBurst);

    // A slot for a connection from `address`; none when a limit is reached.
    std::optional<std::uint64_t> admit(const std::string& address);
    void attach(std::uint64_t slot, std::weak_ptr<Closable> connection);
    void release(std::uint64_t slot);

    std::vector<std::shared_ptr<Closable>> open() const;
    std::size_t size() const;

  private:
    struct Entry {
        std::string address;
        std::weak_ptr<Closable> connection;
    };

    const Limits limits_;
    const std::size_t burst_;
    const std::function<void()> afterBurst_;
    mutable std::mutex mu_;
    std::uint64_t next_ = 1;
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::unordered_map<std::string, std::size_t> perAddress_;
    std::size_t peak_ = 0;
};

}  // namespace scribolta::net::detail
