#pragma once
// UDP over IPv4 for LAN discovery: a socket that can join a multicast group,
// send, and wait for datagrams with a deadline. close() may be called from
// another thread and wakes a receive in progress.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"
#include "net/Address.h"

namespace scribolta::net {

struct Datagram {
    std::string data;
    IpAddress from;
    std::uint16_t fromPort = 0;
};

class UdpSocket {
  public:
    // A socket bound to any local address and a free port.
    static Result<UdpSocket> open();
    // A socket bound to a multicast group and port (address reuse on), that
    // has joined the group on the system's default interface.
    static Result<UdpSocket> joinGroup(const IpAddress& group, std::uint16_t port);

    UdpSocket(UdpSocket&&) noexcept;
    UdpSocket& operator=(UdpSocket&&) noexcept;
    ~UdpSocket();

    Result<void> setReceiveBuffer(int bytes);
    Result<void> sendTo(std::string_view data, const IpAddress& to, std::uint16_t port);
    // The next datagram (cut to maxBytes), nullopt once the deadline passed,
    // or an error once the socket was closed or failed.
    Result<std::optional<Datagram>> receive(
        std::size_t maxBytes, std::optional<std::chrono::steady_clock::time_point> deadline = {});
    void close();
    std::uint16_t localPort() const;

  private:
    struct State;
    explicit UdpSocket(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

struct InterfaceInfo {
    std::string name;
    bool up = false;
    bool loopback = false;
    std::vector<IpAddress> addresses;
};

// The network interfaces in index order, each with its addresses.
Result<std::vector<InterfaceInfo>> listInterfaces();

}  // namespace scribolta::net
