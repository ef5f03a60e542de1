#include "net/TlsLayer.h"

#include <openssl/bio.h>
#include <openssl/err.h>

#include <climits>

namespace scribolta::net::detail {

// One BIO serves as both ends: reads take from the layer's input queue,
// writes append to its output queue and never block.
struct TlsLayerBio {
    static TlsLayer* layer(BIO* b) { return static_cast<TlsLayer*>(BIO_get_data(b)); }

    static int read(BIO* b, char* into, int len) {
        BIO_clear_retry_flags(b);
        auto& in = layer(b)->in_;
        if (in.empty()) {
            BIO_set_retry_read(b);
            return -1;
        }
        auto n = std::min(in.size(), static_cast<std::size_t>(len));
        std::memcpy(into, in.bytes().data(), n);
        in.consume(n);
        return static_cast<int>(n);
    }

    static int write(BIO* b, const char* bytes, int len) {
        BIO_clear_retry_flags(b);
        layer(b)->sink_->append(bytes, static_cast<std::size_t>(len));
        return len;
    }

    static long control(BIO* b, int cmd, long, void*) {
        switch (cmd) {
            case BIO_CTRL_FLUSH:
                return 1;
            case BIO_CTRL_PENDING:
                return static_cast<long>(std::min<std::size_t>(layer(b)->in_.size(), LONG_MAX));
            default:
                return 0;
        }
    }

    static int create(BIO* b) {
        BIO_set_init(b, 1);
        return 1;
    }

    static const BIO_METHOD* method() {
        static BIO_METHOD* m = [] {
            BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "queues");
            if (!made) return made;
            BIO_meth_set_read(made, read);
            BIO_meth_set_write(made, write);
            BIO_meth_set_ctrl(made, control);
            BIO_meth_set_create(made, create);
            return made;
        }();
        return m;
    }
};

namespace {

// OpenSSL keeps its errors per thread; the I/O threads serve every
// connection, so one connection's failure must not be read by another.
TlsLayer::Status failed() {
    ERR_clear_error();
    return TlsLayer::Status::failed;
}

TlsLayer::Status statusOf(SSL* ssl, int result) {
    switch (SSL_get_error(ssl, result)) {
        case SSL_ERROR_WANT_READ:
            return TlsLayer::Status::needInput;
        case SSL_ERROR_ZERO_RETURN:
            return TlsLayer::Status::closed;
        default:
            return failed();
    }
}

}  // namespace

std::unique_ptr<TlsLayer> TlsLayer::accept(SSL_CTX* ctx) {
    const BIO_METHOD* method = TlsLayerBio::method();
    SSL* ssl = method ? SSL_new(ctx) : nullptr;
    if (!ssl) {
        ERR_clear_error();
        return nullptr;
    }
    BIO* bio = BIO_new(method);
    if (!bio) {
        SSL_free(ssl);
        ERR_clear_error();
        return nullptr;
    }
    std::unique_ptr<TlsLayer> layer(new TlsLayer(ssl));
    BIO_set_data(bio, layer.get());
    SSL_set_bio(ssl, bio, bio);
    SSL_set_accept_state(ssl);
    return layer;
}

TlsLayer::TlsLayer(SSL* ssl) : ssl_(ssl) {}

TlsLayer::~TlsLayer() {
    SSL_free(ssl_);
}

TlsLayer::Status TlsLayer::handshake() {
    int r = SSL_do_handshake(ssl_);
    return r == 1 ? Status::done : statusOf(ssl_, r);
}

TlsLayer::Status TlsLayer::read(std::span<std::uint8_t> into, std::size_t& n) {
    n = 0;
    int r = SSL_read_ex(ssl_, into.data(), into.size(), &n);
    return r == 1 ? Status::done : statusOf(ssl_, r);
}

TlsLayer::Status TlsLayer::write(std::span<const std::uint8_t> bytes) {
    return write(bytes, out_);
}

TlsLayer::Status TlsLayer::write(std::span<const std::uint8_t> bytes, ByteQueue& sink) {
    // Room for the records' headers and tags too, so that the output grows
    // once per batch rather than once per record.
    sink.reserve(bytes.size() + (bytes.size() / 16384 + 1) * 64);
    sink_ = &sink;
    Status status = Status::done;
    while (!bytes.empty()) {
        std::size_t n = 0;
        if (SSL_write_ex(ssl_, bytes.data(), bytes.size(), &n) != 1) {
            status = failed();
            break;
        }
        bytes = bytes.subspan(n);
    }
    sink_ = &out_;
    return status;
}

bool TlsLayer::hasInput() const {
    return !in_.empty() || SSL_has_pending(ssl_) == 1;
}

void TlsLayer::releaseIdle() {
    in_.release();
    out_.release();
    // OpenSSL's record buffers go too; keeping them while a request is under
    // way spares an allocation per record.
    [[maybe_unused]] int freed = SSL_free_buffers(ssl_);
}

}  // namespace scribolta::net::detail
