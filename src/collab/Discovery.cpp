/*
 * Finds presenters on the LAN over UDP multicast. advertise joins the group and starts a thread
 * that answers each exact query from a private or loopback sender with the encoded HostInfo. The
 * Responder record shared by the returned function keeps that thread's socket alive. Discover
 * sends one query and collects answers until a single deadline, passing each through
 * acceptDiscoveryAnswer and keeping one entry per pin. PrivateAddresses lists this PC's private
 * IPv4 addresses.
 */
#include "collab/Discovery.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

#include "base/JsonMapping.h"
#include "collab/Certificate.h"
#include "net/Udp.h"

namespace scribolta::collab {

namespace {

net::IpAddress groupAddress() {
    // The group constant is a literal address, so the parse result is dereferenced without a
    // check.
    return *net::parseIp(discoveryGroup);
}

}  // namespace

std::function<void()> advertise(const HostInfo& info) {
    auto socket = net::UdpSocket::joinGroup(groupAddress(), discoveryPort);
    // Any setup failure returns a function that does nothing, so callers can always call what they
    // get.
    if (!socket || !socket->setReceiveBuffer(8192)) return [] {};
    auto answer = json::encode(info);
    if (!answer) return [] {};

    struct Responder {
        net::UdpSocket socket;
        std::thread thread;
        std::once_flag stopped;
        void stop() {
            std::call_once(stopped, [&] {
                socket.close();
                thread.join();
            });
        }
        // Also when the stop function is dropped without being called: the
        // thread uses this record and must end before it goes.
        ~Responder() { stop(); }
    };
    // The stop function holds the only shared_ptr. Dropping its last copy runs ~Responder, which
    // closes the socket and joins the thread.
    auto responder = std::make_shared<Responder>(std::move(*socket));
    // The thread captures a raw pointer: a shared_ptr here would keep the Responder alive and so
    // stop its destructor from ever running.
    responder->thread = std::thread([r = responder.get(), text = std::move(*answer)] {
        for (;;) {
            // Blocks until a datagram arrives; closing the socket in stop makes it fail and ends
            // the loop.
            auto datagram = r->socket.receive(4096);
            if (!datagram) return;  // the socket was closed
            // An empty inner value carries no datagram and is skipped.
            if (!*datagram) continue;
            const auto& d = **datagram;
            // Only the exact query text from a private or loopback sender is answered; anything
            // else is dropped without a reply.
            if (d.data != discoveryQuery || !net::isPrivateOrLoopback(d.from)) continue;
            (void)r->socket.sendTo(text, d.from, d.fromPort);
        }
    });
    return [responder] { responder->stop(); };
}

std::optional<HostInfo> acceptDiscoveryAnswer(std::string_view datagram,
                                              const net::IpAddress& sender) {
    if (!net::isPrivateOrLoopback(sender)) return std::nullopt;
    auto info = json::decode<HostInfo>(datagram);
    // Name must be under 120 bytes and Session under 80.
    if (!info || info->Name.size() >= 120 || info->Session.size() >= 80) return std::nullopt;
    auto pin = CertificatePin(info->Certificate);
    if (!pin || *pin != info->Pin) return std::nullopt;
    auto announced = net::splitHostPort(info->Address);
    // The announced host must parse as an IP, although only its port is kept.
    if (!announced || !net::parseIp(announced->host)) return std::nullopt;
    // The participant connects to where the answer came from: a presenter
    // may announce 0.0.0.0 or an address of another interface.
    info->Address = net::joinHostPort(sender.unmapped().text(), announced->port);
    return std::move(*info);
}

std::vector<HostInfo> Discover() {
    auto socket = net::UdpSocket::open();
    if (!socket) return {};
    // The deadline is fixed once, so all receives together last about 1.4 seconds, however many
    // answers arrive.
    auto deadline = std::chrono::steady_clock::now() + discoveryWait;
    if (!socket->sendTo(discoveryQuery, groupAddress(), discoveryPort)) return {};
    std::map<std::string, HostInfo> byPin;
    for (;;) {
        auto datagram = socket->receive(8192, deadline);
        // The loop ends at the deadline or on a receive error.
        if (!datagram || !*datagram) break;
        if (auto info = acceptDiscoveryAnswer((*datagram)->data, (*datagram)->from))
            byPin.insert_or_assign(info->Pin, std::move(*info));
    }
    std::vector<HostInfo> out;
    // The map yields the hosts in pin order.
    for (auto& [pin, info] : byPin) out.push_back(std::move(info));
    return out;
}

std::vector<std::string> PrivateAddresses() {
    auto interfaces = net::listInterfaces();
    if (!interfaces) return {};
    std::vector<std::string> out;
    for (const auto& itf : *interfaces) {
        if (!itf.up || itf.loopback) continue;
        for (const auto& address : itf.addresses) {
            auto ip = address.unmapped();
            // Unmapping first lets an IPv4-mapped IPv6 address count as IPv4.
            if (ip.v6 || !net::isPrivateIPv4(ip)) continue;
            auto text = ip.text();
            // A linear search drops an address already listed by an earlier interface.
            if (std::find(out.begin(), out.end(), text) == out.end())
                out.push_back(std::move(text));
        }
    }
    return out;
}

}  // namespace scribolta::collab
