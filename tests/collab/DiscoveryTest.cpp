#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "HostFixture.h"
#include "base/JsonMapping.h"
#include "collab/Client.h"
#include "collab/Discovery.h"
#include "support/NetNamespaces.h"

namespace scribolta::collab {
namespace {

using testing::makeIdentity;

struct Announced {
    CertificatePEM cert = *NewCertificate(makeIdentity("Anna", "anna@example.com").Key);
    HostInfo info() const {
        HostInfo i;
        i.Address = "10.9.9.9:47831";
        i.Name = "Anna";
        i.Session = RandomID();
        i.Certificate = cert.Certificate;
        i.Pin = *CertificatePin(cert.Certificate);
        return i;
    }
};

TEST(DiscoveryAnswer, KeepsOnlyWellFormedAnswersFromPrivateSenders) {
    Announced a;
    auto sender = *net::parseIp("10.0.0.7");
    auto accept = [&](const HostInfo& info, const char* from = "10.0.0.7") {
        return acceptDiscoveryAnswer(*json::encode(info), *net::parseIp(from));
    };
    auto good = accept(a.info());
    ASSERT_TRUE(good);
    EXPECT_EQ(good->Address, "10.0.0.7:47831");

    auto announcedAny = a.info();
    announcedAny.Address = "0.0.0.0:47831";
    EXPECT_EQ(accept(announcedAny)->Address, "10.0.0.7:47831");
    EXPECT_EQ(accept(a.info(), "fd00::5")->Address, "[fd00::5]:47831");
    EXPECT_FALSE(accept(a.info(), "8.8.8.8"));

    auto name119 = a.info();
    name119.Name = std::string(119, 'n');
    EXPECT_TRUE(accept(name119));
    auto name120 = a.info();
    name120.Name = std::string(120, 'n');
    EXPECT_FALSE(accept(name120));
    auto session80 = a.info();
    session80.Session = std::string(80, 's');
    EXPECT_FALSE(accept(session80));
    auto wrongPin = a.info();
    wrongPin.Pin[0] = wrongPin.Pin[0] == 'a' ? 'b' : 'a';
    EXPECT_FALSE(accept(wrongPin));
    auto hostName = a.info();
    hostName.Address = "presenter.lan:47831";
    EXPECT_FALSE(accept(hostName));
    auto noPort = a.info();
    noPort.Address = "10.9.9.9";
    EXPECT_FALSE(accept(noPort));
    EXPECT_FALSE(acceptDiscoveryAnswer("not json", sender));
}

// A presenter in one namespace, a participant in the other, joined by a
// veth pair with private addresses that exist only inside them.
TEST(Discovery, FindsAPresenterAcrossTheLinkAndListsItOncePerPin) {
    scribolta::testing::NetNamespacePair pair;
    if (!pair.ready()) GTEST_SKIP() << pair.whyNot();

    std::promise<void> hosting, done;
    auto doneFuture = done.get_future().share();
    HostInfo hostInfo;
    std::vector<std::string> presenterAddresses;
    auto presenter = pair.inA([&] {
        testing::Presenter p(pair.addressA() + ":47831");
        // The one started by StartNetworkHost has discovery off in the
        // fixture; these two answer with the same pin.
        auto info = p.host->Info;
        info.Address = "0.0.0.0:47831";
        auto stopA = advertise(info);
        auto stopB = advertise(info);
        hostInfo = p.host->Info;
        presenterAddresses = PrivateAddresses();
        hosting.set_value();
        doneFuture.wait();
        stopA();
        stopB();
    });
    hosting.get_future().wait();

    std::vector<HostInfo> found;
    std::string joined;
    auto participant = pair.inB([&] {
        found = Discover();
        if (found.size() != 1) return;
        auto client = NewClient(makeIdentity("Bruno", "bruno@example.com"), found[0]);
        if (!client) return;
        auto reply = (*client)->Join(net::Deadline::after(std::chrono::seconds(5)));
        joined = reply ? reply->Status : reply.error().text();
    });
    participant.join();
    done.set_value();
    presenter.join();

    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Address, pair.addressA() + ":47831");
    EXPECT_EQ(found[0].Pin, hostInfo.Pin);
    EXPECT_EQ(found[0].Name, "Anna");
    EXPECT_EQ(found[0].Session, hostInfo.Session);
    EXPECT_EQ(joined, "pending");
    EXPECT_EQ(presenterAddresses, std::vector<std::string>{pair.addressA()});
}

TEST(Discovery, WithoutAnyPresenterReturnsNothingAfterItsWait) {
    scribolta::testing::NetNamespacePair pair;
    if (!pair.ready()) GTEST_SKIP() << pair.whyNot();
    std::vector<HostInfo> found{HostInfo{}};
    std::chrono::steady_clock::duration took{};
    pair.inB([&] {
            auto start = std::chrono::steady_clock::now();
            found = Discover();
            took = std::chrono::steady_clock::now() - start;
        })
        .join();
    EXPECT_TRUE(found.empty());
    EXPECT_GE(took, std::chrono::milliseconds(1300));
}

}  // namespace
}  // namespace scribolta::collab
