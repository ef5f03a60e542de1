/*
 * Builds client requests, server responses and deadlines for the network tests, setting only the
 * fields each test cares about and leaving every other field at its default.
 */
#pragma once
// Short forms of requests and answers for the network tests.

#include <string>

#include "net/HttpClient.h"

namespace scribolta::testing {

// The SIZE_MAX default puts no practical cap on the body, so only tests that pass a limit see
// truncation.
inline net::ClientRequest get(std::string url, std::size_t maxBodyBytes = SIZE_MAX) {
    net::ClientRequest r;
    r.url = std::move(url);
    r.maxBodyBytes = maxBodyBytes;
    return r;
}

inline net::ClientRequest post(std::string url, std::string body) {
    net::ClientRequest r;
    r.method = "POST";
    r.url = std::move(url);
    r.body = std::move(body);
    return r;
}

inline net::Response reply(std::string body, int status = 200) {
    net::Response r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// Only the stop token is set, so the request ends when the token is stopped.
inline net::Deadline stopOnly(std::stop_token stop) {
    net::Deadline d;
    d.stop = std::move(stop);
    return d;
}

}  // namespace scribolta::testing
