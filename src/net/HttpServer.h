#pragma once
// An HTTP/1.1 server, plain or over TLS 1.3 only, for the program's servers.
// Each server runs its own I/O threads; handlers run on a separate pool that
// grows with the number of requests in progress, so a slow handler never
// holds up the other connections. A connection holds no buffers while it
// waits for a request, and the heap's free memory is given back after a
// burst of connections.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "net/Http.h"

namespace scribolta::net {

using Handler = std::function<Response(Request&)>;

struct TlsSettings {
    std::string certificatePEM;  // the one certificate the server presents
    std::string privateKeyPEM;
};

struct ServerSettings {
    // Zero means no limit. The header timeout runs from the start of a
    // request (for the first one, from the accepted connection, the TLS
    // handshake included); the request timeout covers header and body; the
    // write timeout runs from the end of reading a request to the end of its
    // answer; the idle timeout bounds the wait for the next request on a
    // kept-alive connection.
    std::chrono::milliseconds readHeaderTimeout{0};
    std::chrono::milliseconds readTimeout{0};
    std::chrono::milliseconds writeTimeout{0};
    std::chrono::milliseconds idleTimeout{0};
    std::size_t maxHeaderBytes = 8192;
    // The body limit of a route (method, path); without it, defaultBodyLimit.
    std::function<std::uint64_t(std::string_view method, std::string_view path)> bodyLimit;
    std::uint64_t defaultBodyLimit = 1 << 20;
    // Called with the request's head (no body yet) on the I/O thread; a
    // sink it returns takes the body, within the same limit.
    std::function<std::shared_ptr<BodySink>(const Request& head)> bodySink;
    std::optional<TlsSettings> tls;
    // Connections open at once from one address, and in all. A connection
    // beyond either limit is reset as soon as it is accepted, so that a
    // flood from one address cannot take the descriptors that the others
    // need. The total also stays below the process's descriptor limit.
    std::size_t maxConnectionsPerAddress = 128;
    std::size_t maxConnections = 4096;
    int ioThreads = 1;
    int maxHandlerThreads = 64;
    // Requests this says yes to are answered on the I/O thread that read
    // them, which spares two thread switches each: only for handlers that
    // never wait on the disk, the network or a slow lock.
    std::function<bool(const Request&)> answerInline;
};

// Loads a certificate and its private key as a TLS server would: the errors
// are the ones listen() gives for a bad pair.
Result<void> checkTlsKeyPair(const TlsSettings& tls);

class Server {
  public:
    // Listens over TCP on IPv4 only at "ip:port" (port 0 picks a free one)
    // and serves in the background. Errors carry the system's text.
    static Result<std::unique_ptr<Server>> listen(std::string_view address, ServerSettings settings,
                                                  Handler handler);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // "ip:port" the listener is bound to.
    std::string localAddress() const;
    std::uint16_t port() const;

    // Closes the listener and every open connection at once, without waiting
    // for requests in progress; their answers are dropped. Idempotent.
    void close();

    struct Impl;

  private:
    explicit Server(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

}  // namespace scribolta::net
