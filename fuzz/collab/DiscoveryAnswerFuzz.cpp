// A discovery answer as it arrives from the network: the first byte picks
// the sender's address, the rest is the datagram. An accepted answer must
// come from a private or loopback sender, carry the pin of its own
// certificate, and be the datagram's HostInfo with its address turned into
// the sender's address and the announced port.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/JsonMapping.h"
#include "collab/Certificate.h"
#include "collab/Discovery.h"
#include "net/Address.h"

using namespace scribolta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const senders[] = {"192.168.1.20", "10.0.0.7",        "172.31.255.1",
                                          "127.0.0.1",    "8.8.8.8",         "::1",
                                          "fd00::5",      "::ffff:10.1.2.3", "2001:db8::1"};
    if (size < 1) return 0;
    const net::IpAddress sender =
        *net::parseIp(senders[data[0] % (sizeof senders / sizeof senders[0])]);
    std::string_view datagram(reinterpret_cast<const char*>(data + 1), size - 1);

    auto info = collab::acceptDiscoveryAnswer(datagram, sender);
    if (!info) return 0;
    if (!net::isPrivateOrLoopback(sender)) std::abort();
    if (info->Name.size() >= 120 || info->Session.size() >= 80) std::abort();
    auto pin = collab::CertificatePin(info->Certificate);
    if (!pin || *pin != info->Pin) std::abort();
    auto sent = json::decode<collab::HostInfo>(datagram).value();
    auto announced = net::splitHostPort(sent.Address).value();
    sent.Address = net::joinHostPort(sender.unmapped().text(), announced.port);
    if (*info != sent) std::abort();
    return 0;
}
