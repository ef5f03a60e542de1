#pragma once
// The presenter's HTTPS service: colleagues reach the hosted Session through
// it (join, state, frame, command, leave), and find it through LAN discovery.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/Clock.h"
#include "base/Error.h"
#include "collab/Records.h"
#include "collab/Session.h"
#include "collab/StateCache.h"
#include "net/Http.h"
#include "net/HttpServer.h"
#include "net/RequestGate.h"

namespace scribolta::collab {

inline constexpr std::uint16_t hostPort = 47831;

inline constexpr std::string_view browserRefusedText = "Accesso diretto dal browser non consentito";
inline constexpr std::string_view tooManyRequestsText = "Troppe richieste";
inline constexpr std::string_view unknownOperationText = "Operazione non disponibile";
inline constexpr std::string_view notPrivateAddressText =
    "Scegli un indirizzo della rete privata o VPN";
inline constexpr std::string_view badPortText = "Porta non valida";

struct HostOptions {
    const Clock* clock = &systemClock();  // the rate limit's seconds
    bool discovery = true;                // start the discovery responder
    int ioThreads = 2;
};

// The request handling of the service, without the listener: browser check,
// rate limit, join, bearer token, routes.
class HostService {
  public:
    HostService(std::shared_ptr<collab::Session> session, const HostOptions& options = {});
    net::Response handle(net::Request& request);

  private:
    net::Response route(net::Request& request, net::Response response);
    void answerState(net::Response& response);
    void answerFrame(net::Response& response);

    std::shared_ptr<collab::Session> session_;
    const Clock& clock_;
    net::RequestCounter counter_;
    StateCache stateCache_;
};

// The handler that StartNetworkHost installs for a session.
net::Handler Handler(std::shared_ptr<collab::Session> session, const HostOptions& options = {});

// The timeouts and limits StartNetworkHost serves with.
net::ServerSettings hostServerSettings(net::TlsSettings tls, const HostOptions& options = {});

class NetworkHost {
  public:
    std::shared_ptr<collab::Session> Session;
    // The HTTPS server with its listening socket.
    std::unique_ptr<net::Server> Server;
    HostInfo Info;
    std::function<void()> stopDiscovery;

    ~NetworkHost();
    // Stops discovery, closes the session and the server at once (the
    // listener and open connections, without waiting for requests in
    // progress). Idempotent.
    void Close();

  private:
    std::once_flag closed_;
};

// Serves the session over HTTPS at "ip:port" (a private or loopback IPv4
// address) with the given certificate and key, and announces it on the LAN.
Result<std::unique_ptr<NetworkHost>> StartNetworkHost(std::shared_ptr<collab::Session> session,
                                                      std::string_view address,
                                                      std::string_view certificatePEM,
                                                      std::string_view keyPEM,
                                                      const HostOptions& options = {});

}  // namespace scribolta::collab
