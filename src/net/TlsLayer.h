#pragma once
// The server side of TLS on OpenSSL over two byte queues instead of a
// socket: received bytes are handed in, bytes to send are taken out. The
// connection moves them with its own socket, so that it holds buffers only
// while bytes are on their way, and sends many records in one system call.

#include <openssl/ssl.h>

#include <cstdint>
#include <memory>
#include <span>

#include "net/ByteQueue.h"

namespace scribolta::net::detail {

class TlsLayer {
  public:
    enum class Status { done, needInput, closed, failed };

    // Null when OpenSSL cannot make a connection.
    static std::unique_ptr<TlsLayer> accept(SSL_CTX* ctx);
    ~TlsLayer();
    TlsLayer(const TlsLayer&) = delete;
    TlsLayer& operator=(const TlsLayer&) = delete;

    Status handshake();
    // Decrypted bytes into `into`, their count in `n`.
    Status read(std::span<std::uint8_t> into, std::size_t& n);
    // Encrypts all of `bytes` onto the output, or onto `sink`.
    Status write(std::span<const std::uint8_t> bytes);
    Status write(std::span<const std::uint8_t> bytes, ByteQueue& sink);
    // Received bytes that read() has yet to hand out.
    bool hasInput() const;

    ByteQueue& input() { return in_; }
    ByteQueue& output() { return out_; }

    // Frees the queues and OpenSSL's buffers while the connection waits for
    // its next request.
    void releaseIdle();

  private:
    explicit TlsLayer(SSL* ssl);
    friend struct TlsLayerBio;

    SSL* ssl_;
    ByteQueue in_;
    ByteQueue out_;
    ByteQueue* sink_ = &out_;  // where the BIO's writes go
};

}  // namespace scribolta::net::detail
