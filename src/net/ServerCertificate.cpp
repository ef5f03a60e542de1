/*
 * Fetches the certificate a TLS server presents, without checking any chain.
 * fetchServerCertificate runs a TCP connect and then a TLS 1.3 client handshake on its own
 * io_context, both under one deadline. An SSL ex-data slot points the verify callback at a Seen
 * held on the caller's stack, which keeps its own reference to the leaf and frees it when it is
 * destroyed. After the loop ends, outcomes are checked in order: connect error, wrong certificate
 * count, handshake error, then the kept certificate as PEM.
 */
#include "net/ServerCertificate.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <memory>

namespace scribolta::net {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// What the handshake's check keeps: the one certificate, or why it failed.
struct Seen {
    X509* certificate = nullptr;
    bool notOne = false;
    ~Seen() { X509_free(certificate); }
};

// The index is allocated on the first call only, through a function-local static whose
// initialization C++ makes thread-safe, and every connection then shares it.
int seenIndex() {
    static int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Replaces chain verification: the server must present exactly one
// certificate, which is kept for the caller.
int checkPresented(X509_STORE_CTX* ctx, void*) {
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(ctx, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* seen = static_cast<Seen*>(SSL_get_ex_data(ssl, seenIndex()));
    STACK_OF(X509)* chain = X509_STORE_CTX_get0_untrusted(ctx);
    X509* leaf = X509_STORE_CTX_get0_cert(ctx);
    // With no untrusted stack, a lone leaf counts as one; a leaf sent with one intermediate gives
    // 2 and is refused.
    int count = chain ? sk_X509_num(chain) : (leaf ? 1 : 0);
    if (count != 1 || !leaf) {
        seen->notOne = true;
        X509_STORE_CTX_set_error(ctx, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    }
    // The leaf is up-referenced before it is stored so that Seen owns a reference of its own; any
    // certificate kept by an earlier call is released first.
    X509_up_ref(leaf);
    X509_free(seen->certificate);
    seen->certificate = leaf;
    return 1;
}

tcp::endpoint endpointOf(const IpAddress& ip, std::uint16_t port) {
    if (ip.v6) {
        asio::ip::address_v6::bytes_type bytes{};
        std::copy(ip.bytes.begin(), ip.bytes.end(), bytes.begin());
        return {asio::ip::address_v6(bytes), port};
    }
    // An IPv4 address uses only the first four bytes of ip.bytes.
    return {asio::ip::address_v4({ip.bytes[0], ip.bytes[1], ip.bytes[2], ip.bytes[3]}), port};
}

std::string pemOf(X509* certificate) {
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    // A failed allocation or write returns the same empty string as when no certificate was seen.
    if (!out || PEM_write_bio_X509(out.get(), certificate) != 1) return {};
    char* data = nullptr;
    long n = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<std::size_t>(n));
}

// OpenSSL's own text of a failed handshake; a peer that just went away
// leaves none.
std::string handshakeText(const error_code& ec) {
    if (ec.category() != asio::error::get_ssl_category() || ec.value() == 0)
        return "connection closed";
    char buf[256];
    ERR_error_string_n(static_cast<unsigned long>(ec.value()), buf, sizeof buf);
    return buf;
}

}  // namespace

Result<std::string> fetchServerCertificate(const IpAddress& ip, std::uint16_t port,
                                           const CertificateFetch& how) {
    const std::string where = joinHostPort(ip.text(), std::to_string(port));
    Seen seen;
    error_code connectError, handshakeError;
    try {
        asio::io_context ioc;
        ssl::context context(ssl::context::tls_client);
        SSL_CTX* ctx = context.native_handle();
        SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
        // With SSL_VERIFY_PEER set, a zero from checkPresented aborts the handshake; the callback
        // replaces chain building entirely.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_cert_verify_callback(ctx, checkPresented, nullptr);
        ssl::stream<beast::tcp_stream> stream(ioc, context);
        // Seen is declared outside the try block, so it outlives ioc.run() and every callback that
        // reads it.
        SSL_set_ex_data(stream.native_handle(), seenIndex(), &seen);
        const std::string name(how.serverName);
        SSL_set_tlsext_host_name(stream.native_handle(), name.c_str());
        // One limit for the connection and the handshake together.
        beast::get_lowest_layer(stream).expires_after(how.timeout);
        // These handlers capture locals by reference; ioc.run() runs them on this thread before
        // those locals go out of scope.
        beast::get_lowest_layer(stream).async_connect(endpointOf(ip, port), [&](error_code ec) {
            connectError = ec;
            if (!ec)
                stream.async_handshake(ssl::stream_base::client,
                                       [&](error_code e) { handshakeError = e; });
        });
        ioc.run();
        // The stream closes here without a close_notify: only the
        // certificate was wanted.
    } catch (const std::exception& e) {
        ERR_clear_error();
        return failure(std::string("tls: ") + e.what());
    }
    // Clearing OpenSSL's thread-local error queue keeps this fetch's errors out of later OpenSSL
    // calls on the same thread.
    ERR_clear_error();
    if (connectError == beast::error::timeout)
        return failure("dial tcp " + where + ": i/o timeout");
    if (connectError) return failure("dial tcp " + where + ": connect: " + connectError.message());
    // The refusal also surfaces as a handshake error, so this check comes first and the caller's
    // text replaces OpenSSL's.
    if (seen.notOne) return failure(std::string(how.notOneCertificateText));
    if (handshakeError == beast::error::timeout)
        return failure("tls: handshake with " + where + ": i/o timeout");
    if (handshakeError)
        return failure("tls: handshake with " + where + ": " + handshakeText(handshakeError));
    return seen.certificate ? pemOf(seen.certificate) : std::string();
}

}  // namespace scribolta::net
