#pragma once
// A presenter hosting a session over loopback, and the raw HTTPS requests
// tests send to it to see statuses and headers that Client hides.

#include <memory>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "collab/Certificate.h"
#include "collab/Fixtures.h"
#include "collab/HostService.h"
#include "collab/Identity.h"
#include "collab/Session.h"
#include "image/Image.h"
#include "image/Jpeg.h"
#include "net/HttpClient.h"

namespace scribolta::collab::testing {

inline Screen testScreen() {
    Screen s;
    s.ID = "screen-1";
    s.Name = "Monitor";
    s.Width = 1920;
    s.Height = 1080;
    return s;
}

inline Bytes jpegOf(int width, int height) {
    auto img = *image::Image::create(width, height);
    return *image::encodeJpeg(img, 72);
}

struct Presenter {
    Identity owner = makeIdentity("Anna", "anna@example.com");
    Identity guest = makeIdentity("Bruno", "bruno@example.com");
    ManualClock clock;  // the rate limit's seconds
    std::shared_ptr<Session> session;
    CertificatePEM cert;
    std::unique_ptr<NetworkHost> host;

    explicit Presenter(std::string address = "127.0.0.1:0") {
        std::vector<std::string> allowed{guest.Email};
        session = *NewSession(owner, {}, {}, testScreen(), allowed, nullptr);
        cert = *NewCertificate(owner.Key);
        HostOptions options;
        options.clock = &clock;
        options.discovery = false;
        auto started = StartNetworkHost(session, address, cert.Certificate, cert.Key, options);
        if (!started) throw std::runtime_error(started.error().text());
        host = std::move(*started);
    }

    // A token for the guest, approved without going through the network.
    std::string approveGuest() {
        (void)session->Join(*guest.JoinRequest());
        (void)session->Approve(guest.ID(), true);
        return session->Join(*guest.JoinRequest())->Token;
    }

    net::ClientSettings pinnedSettings() const {
        net::ClientSettings s;
        s.trustedCertificatePEM = cert.Certificate;
        s.serverName = "scribolta.local";
        s.connectTimeout = std::chrono::seconds(3);
        return s;
    }

    net::ClientResponse raw(
        net::HttpClient& http, std::string method, std::string path,
        std::optional<std::string> body = std::nullopt, std::string token = "",
        std::vector<std::pair<std::string, std::string>> headers = {},
        std::string contentType = "application/json",
        net::Deadline deadline = net::Deadline::after(std::chrono::seconds(5))) {
        net::ClientRequest r;
        r.method = std::move(method);
        r.url = "https://" + host->Info.Address + path;
        if (body) {
            r.body = std::move(body);
            if (!contentType.empty()) r.headers.set("Content-Type", contentType);
        }
        if (!token.empty()) r.headers.set("Authorization", "Bearer " + token);
        for (auto& [k, v] : headers) r.headers.set(k, v);
        auto res = http.send(r, deadline);
        if (!res) throw std::runtime_error(res.error().text());
        return std::move(*res);
    }
};

}  // namespace scribolta::collab::testing
