// Any bytes as a relay's reply: the first byte picks the status and the
// record the client expects, the rest is the body. A failure always carries
// a sentence; a decoded record writes back and reads the same, and every
// command it carries is one whole JSON value as it stood in the reply.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "net/JsonBody.h"
#include "teamsbridge/Records.h"
#include "teamsbridge/Reply.h"

using namespace scribolta;
using namespace scribolta::teamsbridge;

namespace {

// Encodes the record, decodes it back as the same type and aborts if either step fails or if
// `same` rejects the result. Access and DevicePoll pass their own field comparisons, and
// DeviceCredential passes plain equality.
template <class T, class Same>
void roundTrip(const T& record, Same same) {
    auto text = json::encode(record);
    if (!text) std::abort();
    auto back = json::decode<T>(*text);
    if (!back || !same(*back, record)) std::abort();
}

// A missing command is written back as null.
bool sameCommands(const std::vector<Envelope>& read, const std::vector<Envelope>& original) {
    if (read.size() != original.size()) return false;
    for (std::size_t i = 0; i < read.size(); ++i) {
        const auto& a = read[i];
        const auto& b = original[i];
        // Apart from that substitution, Seq, Peer and the raw command text must all match exactly,
        // envelope by envelope in order.
        auto text = b.Command.Text.empty() ? std::string("null") : b.Command.Text;
        if (a.Seq != b.Seq || a.Peer != b.Peer || a.Command.Text != text) return false;
    }
    return true;
}

void checkSync(const SyncReply& reply) {
    for (const auto& envelope : reply.Commands) {
        const auto& raw = envelope.Command.Text;
        // Each non-empty raw command must end exactly where its first JSON value ends, so a
        // command that picked up trailing text fails the run.
        if (!raw.empty() && net::endOfFirstJsonValue(raw) != raw.size()) std::abort();
    }
    roundTrip(reply, [](const SyncReply& back, const SyncReply& original) {
        return back.Peers == original.Peers && sameCommands(back.Commands, original.Commands);
    });
}

template <class T, class Check>
void read(const net::ClientResponse& response, Check check) {
    auto record = readReply<T>(response);
    if (!record) {
        // A refusal with no error text counts as a failure of the reader.
        if (record.error().text().empty()) std::abort();
        return;
    }
    // A decoded record may only come from a 2xx status, so a readable body under 302, 307, 404 or
    // 500 must still be refused.
    if (response.status < 200 || response.status > 299) std::abort();
    check(*record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr std::array<int, 6> statuses{200, 204, 302, 307, 404, 500};
    net::ClientResponse response;
    // The status comes from data[0] % 6. For example, 0x0B gives 11 % 6 = 5, which is 500. Bit
    // 0x80 independently adds a Location header.
    response.status = statuses[data[0] % statuses.size()];
    if (data[0] & 0x80) response.headers.set("Location", "https://elsewhere.example.com/");
    response.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);

    // Bits 3 and 4 pick the record type. For example, 0x0B >> 3 = 1 reads an Access.
    switch ((data[0] >> 3) % 4) {
        case 0:
            read<SyncReply>(response, checkSync);
            break;
        case 1:
            read<Access>(response, [](const Access& a) {
                roundTrip(a, [](const Access& x, const Access& y) {
                    return x.Room == y.Room && x.Reader == y.Reader && x.Owner == y.Owner &&
                           x.Code == y.Code && x.Native == y.Native;
                });
            });
            break;
        case 2:
            read<DeviceCredential>(
                response, [](const DeviceCredential& c) { roundTrip(c, std::equal_to<>()); });
            break;
        case 3:
            read<DevicePoll>(response, [](const DevicePoll& p) {
                roundTrip(p, [](const DevicePoll& x, const DevicePoll& y) {
                    return x.Request == y.Request;
                });
            });
            break;
    }
    auto checked = checkReply(response);
    bool redirect =
        (response.status == 302 || response.status == 307) && response.headers.has("Location");
    // A 302 or 307 that carries a Location header must be refused with the unreachable-server
    // sentence. Other statuses are not checked at this point.
    if (redirect &&
        (checked || !checked.error().text().starts_with("Server Scribolta non raggiungibile: ")))
        std::abort();
    return 0;
}
