#pragma once
// Outgoing HTTP(S) requests on libcurl, with the caller's deadline and
// cancellation, separate connect, response-header and total timeouts, trust
// of exactly one certificate when asked, an expected server name that is
// independent of the address connected to, and a small pool of kept-alive
// connections per host. Redirects are never followed: a redirect is an
// answer like any other. Safe for concurrent requests.

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "base/Error.h"
#include "net/Http.h"

namespace scribolta::net {

struct ClientSettings {
    std::chrono::milliseconds connectTimeout{10'000};    // TCP and TLS handshake
    std::chrono::milliseconds responseHeaderTimeout{0};  // after sending; zero: none
    std::chrono::milliseconds totalTimeout{0};           // the whole exchange; zero: none
    // When set, the only certificate trusted (PEM); the system's
    // certification authorities are then not consulted at all.
    std::optional<std::string> trustedCertificatePEM;
    // When set, TLS checks the server's certificate against this name and
    // the connection goes to the URL's address, whatever the name resolves
    // to (the URL's host must then be a literal IP address).
    std::optional<std::string> serverName;
    bool tls13Minimum = true;
    std::size_t maxIdlePerHost = 8;
};

struct ClientRequest {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::optional<std::string> body;
    // At most this many bytes of the answer's body are read; what follows is
    // left unread and the response is marked as truncated.
    std::size_t maxBodyBytes = std::numeric_limits<std::size_t>::max();
};

struct ClientResponse {
    int status = 0;
    Headers headers;
    std::string body;
    bool bodyTruncated = false;
};

class HttpClient {
  public:
    explicit HttpClient(ClientSettings settings);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Transport failures (refused, timed out, TLS) carry libcurl's text;
    // the caller's own deadline and cancellation give "context deadline
    // exceeded" and "context canceled".
    Result<ClientResponse> send(const ClientRequest& request, const Deadline& deadline = {});

    // Closes every kept-alive connection.
    void closeIdleConnections();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace scribolta::net
