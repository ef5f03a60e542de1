/*
 * Exercises UdpSocket: a multicast query and its answer across two network namespaces, a close
 * that ends a blocked receive, and a receive that reaches its deadline.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "net/Udp.h"
#include "support/NetNamespaces.h"

namespace scribolta::net {
namespace {

using namespace std::chrono_literals;

TEST(UdpMulticast, AQueryToTheGroupReachesAMemberInAnotherNamespaceAndIsAnswered) {
    scribolta::testing::NetNamespacePair pair;
    // Without the namespaces the test is skipped with the reason given.
    if (!pair.ready()) GTEST_SKIP() << pair.whyNot();
    auto group = *parseIp("239.255.76.67");
    std::promise<bool> listening;
    std::promise<Datagram> received;
    auto member = pair.inA([&] {
        auto socket = UdpSocket::joinGroup(group, 47832);
        listening.set_value(socket.has_value());
        if (!socket) return;
        auto d = socket->receive(4096, std::chrono::steady_clock::now() + 5s);
        if (d && *d) {
            (void)socket->sendTo("answer", (*d)->from, (*d)->fromPort);
            received.set_value(**d);
        }
    });
    // The querier starts only after the member has joined, so the query cannot arrive before the
    // membership exists.
    ASSERT_TRUE(listening.get_future().get());
    std::string answer;
    auto querier = pair.inB([&] {
        auto socket = UdpSocket::open();
        if (!socket || !socket->sendTo("query", group, 47832)) return;
        auto d = socket->receive(4096, std::chrono::steady_clock::now() + 5s);
        if (d && *d) answer = (*d)->data;
    });
    querier.join();
    member.join();
    auto future = received.get_future();
    // Both threads are joined, so an unset promise means nothing was received; checking readiness
    // first avoids blocking forever on get.
    ASSERT_EQ(future.wait_for(0s), std::future_status::ready);
    auto d = future.get();
    EXPECT_EQ(d.data, "query");
    // The query arrives from B's own address.
    EXPECT_EQ(d.from.text(), pair.addressB());
    EXPECT_EQ(answer, "answer");
}

TEST(UdpSocket, CloseWakesAReceiveInProgress) {
    auto socket = UdpSocket::open();
    ASSERT_TRUE(socket);
    auto pending = std::async(std::launch::async, [&] { return socket->receive(100); });
    std::this_thread::sleep_for(50ms);
    socket->close();
    ASSERT_EQ(pending.wait_for(2s), std::future_status::ready);
    // The closed socket's receive ends with a failed result, not an empty one.
    EXPECT_FALSE(pending.get());
}

TEST(UdpSocket, ReceiveEndsAtTheDeadlineWithoutData) {
    auto socket = UdpSocket::open();
    ASSERT_TRUE(socket);
    auto r = socket->receive(100, std::chrono::steady_clock::now() + 50ms);
    ASSERT_TRUE(r);
    // A receive that times out succeeds but holds no datagram.
    EXPECT_FALSE(*r);
}

}  // namespace
}  // namespace scribolta::net
