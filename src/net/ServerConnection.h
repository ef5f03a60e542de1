#pragma once
// One accepted connection of an HTTP server: it reads requests, hands them
// to the handler threads and writes the answers, within the server's
// timeouts. Private to the server.

#include <openssl/ssl.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <string>

#include "net/ConnectionTable.h"
#include "net/HttpServer.h"
#include "net/WorkerPool.h"

namespace scribolta::net::detail {

// What the connections of one server share. It outlives them all: the
// server stops its I/O threads and drops their pending work first.
struct ServerCore {
    ServerSettings settings;
    Handler handler;
    SSL_CTX* tls = nullptr;  // null for plain HTTP
    std::atomic<bool> closed{false};
    WorkerPool* pool = nullptr;
    ConnectionTable* table = nullptr;
};

// Serves an accepted socket, which holds `slot` in the table, until it
// closes.
void serve(ServerCore& core, std::uint64_t slot, boost::asio::ip::tcp::socket socket,
           std::string remoteAddress, std::uint16_t remotePort);

}  // namespace scribolta::net::detail
