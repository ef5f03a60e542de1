#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "HostFixture.h"
#include "collab/Client.h"
#include "collab/Probe.h"
#include "image/Png.h"
#include "net/HttpServer.h"
#include "support/Matchers.h"

namespace scribolta::collab {
namespace {

using namespace std::chrono_literals;
using scribolta::testing::ErrorIs;
using testing::makeIdentity;

// A TLS server with the presenter's certificate whose answers the test
// chooses: a presenter that misbehaves.
struct FakePresenter {
    Identity owner = makeIdentity("Anna", "anna@example.com");
    CertificatePEM cert = *NewCertificate(owner.Key);
    std::mutex mu;
    net::Response next;
    std::unique_ptr<net::Server> server;

    FakePresenter() {
        net::ServerSettings settings;
        settings.tls = net::TlsSettings{cert.Certificate, cert.Key};
        server = std::move(*net::Server::listen("127.0.0.1:0", settings, [this](net::Request&) {
            std::lock_guard lock(mu);
            return next;
        }));
    }
    void answer(int status, std::string body,
                std::vector<std::pair<std::string, std::string>> headers = {}) {
        std::lock_guard lock(mu);
        next = {};
        next.status = status;
        next.body = std::move(body);
        for (auto& [k, v] : headers) next.headers.set(k, v);
    }
    HostInfo info() const {
        HostInfo i;
        i.Address = server->localAddress();
        i.Name = "Anna";
        i.Certificate = cert.Certificate;
        i.Pin = *CertificatePin(cert.Certificate);
        return i;
    }
};

net::Deadline soon() {
    return net::Deadline::after(5s);
}

TEST(NewClient, ChecksAddressPortAndPin) {
    FakePresenter fake;
    auto me = makeIdentity("Bruno", "bruno@example.com");
    struct Case {
        const char* address;
        bool ok;
    };
    for (auto c : {Case{"127.0.0.1:80", false}, Case{"127.0.0.1:70000", false},
                   Case{"127.0.0.1:1023", false}, Case{"127.0.0.1:1024", true},
                   Case{"127.0.0.1:65535", true}, Case{"10.1.2.3:47831", true},
                   Case{"[fd00::1]:47831", true}, Case{"8.8.8.8:47831", false},
                   Case{"scribolta.local:47831", false}, Case{"10.1.2.3", false}}) {
        auto info = fake.info();
        info.Address = c.address;
        auto client = NewClient(me, info);
        if (c.ok)
            EXPECT_TRUE(client) << c.address;
        else
            EXPECT_THAT(client, ErrorIs("Indirizzo del presentatore non valido")) << c.address;
    }
    auto info = fake.info();
    info.Pin[5] = info.Pin[5] == '0' ? '1' : '0';
    EXPECT_THAT(NewClient(me, info), ErrorIs("Identità del presentatore non valida"));
    auto client = *NewClient(me, fake.info());
    EXPECT_EQ(client->ID, me.ID());
}

// A certificate text may carry further blocks after the pinned one; only
// the pinned certificate may be trusted, or a forged answer could slip its
// own authority in behind a genuine pin.
TEST(NewClient, TrustsOnlyThePinnedCertificateOfTheText) {
    FakePresenter genuine, impostor;
    genuine.answer(200, "{\"id\":\"x\"}");
    auto me = makeIdentity("Bruno", "bruno@example.com");
    auto info = genuine.info();
    info.Address = impostor.server->localAddress();
    info.Certificate = genuine.cert.Certificate + impostor.cert.Certificate;
    auto client = NewClient(me, info);
    ASSERT_TRUE(client);
    EXPECT_FALSE((*client)->View(soon()));
}

TEST(Client, TurnsErrorAnswersIntoTheirText) {
    FakePresenter fake;
    auto client = *NewClient(makeIdentity("Bruno", "bruno@example.com"), fake.info());
    struct Case {
        int status;
        std::string body;
        std::string error;
    };
    for (const auto& c :
         {Case{302, "", "Il presentatore non è disponibile (302)"},
          Case{302, "{\"error\":\"Spostato\"}", "Spostato"},
          Case{403, "{\"error\":\"Accesso non autorizzato\"}\n", "Accesso non autorizzato"},
          Case{500, "{\"error\":\"\"}", "Il presentatore non è disponibile (500)"},
          Case{503, "not json", "Il presentatore non è disponibile (503)"}}) {
        fake.answer(c.status, c.body, {{"Location", "/elsewhere"}});
        EXPECT_THAT(client->View(soon()), ErrorIs(c.error)) << c.status << " " << c.body;
        EXPECT_THAT(client->Submit(soon(), Command{}), ErrorIs(c.error));
        EXPECT_THAT(client->Join(soon()), ErrorIs(c.error));
        EXPECT_THAT(client->Frame(soon()), ErrorIs(c.error));
    }
}

TEST(Client, ChecksFrameSizeAndJpegHeader) {
    FakePresenter fake;
    auto client = *NewClient(makeIdentity("Bruno", "bruno@example.com"), fake.info());
    auto toText = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
    auto png = toText(*image::encodePng(*image::Image::create(4, 4)));
    struct Case {
        std::string body;
        const char* error;  // nullptr: accepted
    };
    auto big = toText(testing::jpegOf(8, 8));
    std::string tooLarge = big + std::string(3'145'728 - big.size() + 1, '\0');
    std::string atLimit = big + std::string(3'145'728 - big.size(), '\0');
    const Case cases[] = {
        {png, "Immagine condivisa non valida"},
        {"", "Immagine condivisa non valida"},
        {toText(testing::jpegOf(2001, 2000)), "Immagine condivisa non valida"},
        {toText(testing::jpegOf(2000, 2000)), nullptr},
        {tooLarge, "Immagine troppo grande"},
        {atLimit, nullptr},
    };
    for (const auto& c : cases) {
        fake.answer(200, c.body,
                    {{"X-Scribolta-Epoch", "4"},
                     {"X-Scribolta-Frame", "x9"},
                     {"X-Scribolta-Captured", "-12"}});
        auto frame = client->Frame(soon());
        if (c.error) {
            EXPECT_THAT(frame, ErrorIs(c.error)) << c.body.size();
        } else {
            ASSERT_TRUE(frame) << frame.error().text();
            EXPECT_EQ(frame->JPEG.size(), c.body.size());
            EXPECT_EQ(frame->Epoch, 4u);
            EXPECT_EQ(frame->Seq, 0u);  // malformed: 0
            EXPECT_EQ(frame->Captured, -12);
        }
    }
}

TEST(Probe, RefusesWhatIsNotAPrivateAddressWithAPort) {
    struct Case {
        const char* typed;
        const char* error;
    };
    for (auto c : {Case{"10.0.0.12", "Usa indirizzo:porta, come 10.0.0.12:47831"},
                   Case{"", "Usa indirizzo:porta, come 10.0.0.12:47831"},
                   Case{"presenter.lan:47831", "Usa l’indirizzo privato o VPN del PC presentatore"},
                   Case{"8.8.8.8:47831", "Usa l’indirizzo privato o VPN del PC presentatore"},
                   Case{"10.0.0.12:80", "Usa l’indirizzo privato o VPN del PC presentatore"},
                   Case{"10.0.0.12:", "Usa l’indirizzo privato o VPN del PC presentatore"}}) {
        EXPECT_THAT(Probe(c.typed), ErrorIs(c.error)) << c.typed;
    }
    // Nobody listening: the connection error comes back as it is.
    std::string address;
    {
        FakePresenter gone;
        address = gone.server->localAddress();
    }
    auto refused = Probe(address);
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().text(), ::testing::HasSubstr("refused"));
}

}  // namespace
}  // namespace scribolta::collab
