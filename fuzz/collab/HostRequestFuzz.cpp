// Hands the host's request handling (browser check, rate limit, join,
// bearer token, routes and their JSON bodies) requests built from the
// input: a route, a content type, whether the token is valid, and the body.
// Every answer must be one of the statuses the service gives, with a body
// that is JSON (or empty for 204).
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "collab/Certificate.h"
#include "collab/HostService.h"
#include "collab/Identity.h"
#include "collab/Session.h"
#include "net/JsonBody.h"

namespace {

using namespace scribolta;
using namespace scribolta::collab;

// A new second at every reading: the per-address limit never cuts the
// input short of the body parsing.
class TickingClock final : public Clock {
public:
    TimePoint now() const override { return TimePoint(std::chrono::seconds(1'700'000'000 + ticks_++)); }

private:
    mutable std::atomic<std::int64_t> ticks_{0};
};

struct World {
    TickingClock clock;
    std::shared_ptr<Session> session;
    std::unique_ptr<HostService> service;
    std::string token;

    World() {
        Identity owner{"Anna", "anna@example.com", *GenerateKey()};
        Identity guest{"Bruno", "bruno@example.com", *GenerateKey()};
        Screen screen;
        screen.Width = 1920;
        screen.Height = 1080;
        std::vector<std::string> allowed{guest.Email};
        session = *NewSession(owner, {}, {}, screen, allowed, nullptr);
        (void)session->Join(*guest.JoinRequest());
        (void)session->Approve(guest.ID(), true);
        token = session->Join(*guest.JoinRequest())->Token;
        HostOptions options;
        options.clock = &clock;
        service = std::make_unique<HostService>(session, options);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    if (size < 2) return 0;
    static const char* const routes[][2] = {{"POST", "/join"},  {"POST", "/command"}, {"GET", "/state"},
                                            {"GET", "/frame"},  {"POST", "/leave"},   {"GET", "/join"},
                                            {"PUT", "/command"}, {"POST", "/x"}};
    static const char* const types[] = {"application/json", "application/json; charset=utf-8", "", "text/plain"};
    net::Request request;
    const auto& route = routes[data[0] % 8];
    request.method = route[0];
    request.path = route[1];
    request.target = route[1];
    request.remoteAddress = "10.0.0." + std::to_string(data[1] % 4);
    if (const char* type = types[(data[1] >> 2) % 4]; *type) request.headers.set("Content-Type", type);
    if (data[1] & 0x10) request.headers.set("Authorization", "Bearer " + world.token);
    if (data[1] & 0x20) request.headers.set("Origin", "http://x");
    request.body.assign(reinterpret_cast<const char*>(data + 2), size - 2);
    request.bodyTooLarge = request.body.size() > net::maxJsonBodyBytes;

    auto response = world.service->handle(request);
    switch (response.status) {
        case 200: case 204: case 400: case 403: case 404: case 409: case 429: break;
        default: std::abort();
    }
    if (response.status != 204 && response.body.empty() && !response.shared) std::abort();
    if (response.status >= 400 && !response.body.starts_with("{\"error\":")) std::abort();
    return 0;
}
