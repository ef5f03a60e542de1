/*
 * Wraps IPv4 datagram sockets. Each socket's descriptor and an eventfd live in a shared State, and
 * receive polls both. close() only signals the eventfd, so a receive that is waiting, or any later
 * one, fails, while the descriptors stay open until the State is destroyed. listInterfaces is
 * separate: it groups getifaddrs entries by interface index.
 */
#include "net/Udp.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace scribolta::net {

struct UdpSocket::State {
    int fd = -1;
    int wake = -1;  // eventfd signalled by close()
    ~State() {
        if (fd >= 0) ::close(fd);
        if (wake >= 0) ::close(wake);
    }
};

namespace {

// Must run right after the failing call, before anything else can change errno.
std::unexpected<Error> systemFailure(std::string_view what) {
    return failure(std::string(what) + ": " + std::strerror(errno));
}

sockaddr_in toSockaddr(const IpAddress& ip, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // Takes the first four bytes of the unmapped address as the IPv4 address.
    std::memcpy(&sa.sin_addr, ip.unmapped().bytes.data(), 4);
    return sa;
}

}  // namespace

UdpSocket::UdpSocket(std::shared_ptr<State> state) : state_(std::move(state)) {}
UdpSocket::UdpSocket(UdpSocket&&) noexcept = default;
UdpSocket& UdpSocket::operator=(UdpSocket&&) noexcept = default;
UdpSocket::~UdpSocket() = default;

Result<UdpSocket> UdpSocket::open() {
    auto state = std::make_shared<State>();
    state->fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // An early return drops state, whose destructor closes whatever descriptors were already
    // opened.
    if (state->fd < 0) return systemFailure("socket");
    state->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->wake < 0) return systemFailure("eventfd");
    // Zeroed address and port: any local address, and the system picks the port, which localPort()
    // reports.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    if (::bind(state->fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0)
        return systemFailure("bind");
    return UdpSocket(std::move(state));
}

Result<UdpSocket> UdpSocket::joinGroup(const IpAddress& group, std::uint16_t port) {
    if (group.unmapped().v6) return failure("joinGroup: IPv4 group expected");
    auto state = std::make_shared<State>();
    state->fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (state->fd < 0) return systemFailure("socket");
    state->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->wake < 0) return systemFailure("eventfd");
    int on = 1;
    // Lets several sockets bind the same group and port.
    if (::setsockopt(state->fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return systemFailure("setsockopt SO_REUSEADDR");
    // Bound to the group's address, the socket only sees datagrams sent to
    // the group, not every datagram that reaches the port.
    auto sa = toSockaddr(group, port);
    if (::bind(state->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        return systemFailure("bind");
    ip_mreq mreq{};
    std::memcpy(&mreq.imr_multiaddr, group.unmapped().bytes.data(), 4);
    // INADDR_ANY leaves the choice of interface for the membership to the system.
    mreq.imr_interface.s_addr = htonl(INADDR_ANY);
    if (::setsockopt(state->fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0)
        return systemFailure("setsockopt IP_ADD_MEMBERSHIP");
    return UdpSocket(std::move(state));
}

Result<void> UdpSocket::setReceiveBuffer(int bytes) {
    if (::setsockopt(state_->fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0)
        return systemFailure("setsockopt SO_RCVBUF");
    return {};
}

Result<void> UdpSocket::sendTo(std::string_view data, const IpAddress& to, std::uint16_t port) {
    auto sa = toSockaddr(to, port);
    if (::sendto(state_->fd, data.data(), data.size(), MSG_NOSIGNAL,
                 reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0)
        return systemFailure("sendto");
    return {};
}

Result<std::optional<Datagram>> UdpSocket::receive(
    std::size_t maxBytes, std::optional<std::chrono::steady_clock::time_point> deadline) {
    // At least one byte, so the buffer always has room; recvfrom cuts a longer datagram to the
    // buffer's size.
    std::string buffer(std::max<std::size_t>(maxBytes, 1), '\0');
    for (;;) {
        int timeout = -1;
        if (deadline) {
            // Rounded up, so a deadline 0.4 ms away waits 1 ms rather than spinning with timeout
            // 0. The cap at 2^30 keeps the value inside int.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            timeout = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
        }
        pollfd fds[2] = {{state_->fd, POLLIN, 0}, {state_->wake, POLLIN, 0}};
        int n = ::poll(fds, 2, timeout);
        if (n < 0) {
            if (errno == EINTR) continue;
            return systemFailure("poll");
        }
        // The wake descriptor is checked before data, so after close() even a datagram already
        // queued is not returned.
        if (fds[1].revents) return failure("use of closed network connection");
        if (n == 0) continue;  // the deadline check above ends the wait
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        // MSG_DONTWAIT: if no datagram is there after all, EAGAIN goes back to poll instead of
        // blocking past the deadline or close().
        ssize_t got = ::recvfrom(state_->fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return systemFailure("recvfrom");
        }
        Datagram d;
        d.data.assign(buffer.data(), static_cast<std::size_t>(got));
        std::memcpy(d.from.bytes.data(), &from.sin_addr, 4);
        d.fromPort = ntohs(from.sin_port);
        return d;
    }
}

void UdpSocket::close() {
    // A moved-from socket has no state, and the call does nothing.
    if (!state_) return;
    std::uint64_t one = 1;
    // The eventfd counter only grows and nothing reads it back, so after the first close() every
    // later receive fails.
    [[maybe_unused]] auto ignored = ::write(state_->wake, &one, sizeof one);
}

std::uint16_t UdpSocket::localPort() const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(state_->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

Result<std::vector<InterfaceInfo>> listInterfaces() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return systemFailure("getifaddrs");
    // Keyed by if_nametoindex, so getifaddrs' one entry per address merges into one record per
    // interface, and walking the map gives index order.
    std::map<unsigned, InterfaceInfo> byIndex;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        unsigned index = if_nametoindex(it->ifa_name);
        auto& info = byIndex[index];
        info.name = it->ifa_name;
        info.up = it->ifa_flags & IFF_UP;
        info.loopback = it->ifa_flags & IFF_LOOPBACK;
        // Entries without an address still create the record, so an interface with no address
        // appears with an empty list.
        if (!it->ifa_addr) continue;
        IpAddress ip;
        if (it->ifa_addr->sa_family == AF_INET) {
            std::memcpy(ip.bytes.data(), &reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr,
                        4);
        } else if (it->ifa_addr->sa_family == AF_INET6) {
            ip.v6 = true;
            std::memcpy(ip.bytes.data(), &reinterpret_cast<sockaddr_in6*>(it->ifa_addr)->sin6_addr,
                        16);
        } else {
            // Other families, such as link-layer entries, add no address.
            continue;
        }
        info.addresses.push_back(ip);
    }
    ::freeifaddrs(list);
    std::vector<InterfaceInfo> out;
    for (auto& [index, info] : byIndex) out.push_back(std::move(info));
    return out;
}

}  // namespace scribolta::net
