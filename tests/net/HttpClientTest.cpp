/*
 * Tests the HTTP client against a real server listening on a loopback port the system picks. The
 * fixture's handler answers by path: a redirect, a 100000-byte body, a reply that hangs until
 * released, and a plain "target" body for any other path. The tests check that redirects are
 * returned as they are, that bodies stop at the caller's limit, that deadlines, cancellation and
 * the header timeout end a hanging request quickly, and how a refused connection is reported.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "Helpers.h"
#include "net/HttpClient.h"
#include "net/HttpServer.h"
#include "support/Matchers.h"

namespace scribolta::net {
namespace {

using namespace std::chrono_literals;
using scribolta::testing::get;
using scribolta::testing::post;
using scribolta::testing::reply;
using ::testing::EndsWith;
using ::testing::HasSubstr;

struct Fixture {
    std::promise<void> release;
    // share() lets every hanging handler wait on the one promise at the same time.
    std::shared_future<void> released = release.get_future().share();
    std::unique_ptr<Server> server;

    Fixture() {
        auto s = Server::listen("127.0.0.1:0", {}, [this](Request& r) {
            Response res;
            if (r.path == "/redirect") {
                res.status = 302;
                res.headers.set("Location", "/target");
                res.body = "moved";
            } else if (r.path == "/big") {
                res.body = std::string(100'000, 'b');
            } else if (r.path == "/hang") {
                // A /hang request waits here until the fixture is destroyed or 10 seconds pass,
                // whichever comes first.
                released.wait_for(10s);
            } else {
                res.body = "target";
            }
            return res;
        });
        server = std::move(*s);
    }
    ~Fixture() {
        // The promise is fulfilled before the server is reset, so hanging handlers return before
        // the server is destroyed.
        release.set_value();
        server.reset();
    }
    std::string url(std::string_view path) {
        return "http://" + server->localAddress() + std::string(path);
    }
};

TEST(HttpClient, NeverFollowsRedirects) {
    Fixture f;
    HttpClient client({});
    auto res = client.send(get(f.url("/redirect")));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 302);
    EXPECT_EQ(res->body, "moved");
    // The header is looked up in lowercase and still finds the "Location" the handler set.
    EXPECT_EQ(res->headers.get("location"), "/target");
}

TEST(HttpClient, ReadsAtMostTheBodyLimit) {
    Fixture f;
    HttpClient client({});
    // For each limit below the 100000-byte body, the body is cut to exactly that many bytes and
    // marked truncated; a limit equal to the size reads the whole body with no truncation flag.
    for (std::size_t limit : {std::size_t{10}, std::size_t{99'999}}) {
        auto res = client.send(get(f.url("/big"), limit));
        ASSERT_TRUE(res) << res.error().text();
        EXPECT_EQ(res->body.size(), limit);
        EXPECT_TRUE(res->bodyTruncated);
    }
    auto exact = client.send(get(f.url("/big"), 100'000));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->body.size(), 100'000u);
    EXPECT_FALSE(exact->bodyTruncated);
}

TEST(HttpClient, StopsAtTheCallersDeadlineAndCancellation) {
    Fixture f;
    HttpClient client({});
    auto start = std::chrono::steady_clock::now();
    auto late = client.send(get(f.url("/hang")), Deadline::after(200ms));
    // The error text quotes the method and URL, then gives the reason.
    EXPECT_THAT(late, scribolta::testing::ErrorIs("GET \"" + f.url("/hang") +
                                                  "\": context deadline exceeded"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

    std::stop_source stop;
    // The request runs on another thread, so the main thread can request a stop 100 ms later and
    // then check that send returned within 500 ms.
    auto pending = std::async(std::launch::async, [&] {
        return client.send(get(f.url("/hang")), scribolta::testing::stopOnly(stop.get_token()));
    });
    std::this_thread::sleep_for(100ms);
    start = std::chrono::steady_clock::now();
    stop.request_stop();
    ASSERT_EQ(pending.wait_for(2s), std::future_status::ready);
    auto canceled = pending.get();
    ASSERT_FALSE(canceled);
    EXPECT_THAT(canceled.error().text(), EndsWith("context canceled"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

TEST(HttpClient, GivesUpWaitingForResponseHeaders) {
    Fixture f;
    ClientSettings settings;
    settings.responseHeaderTimeout = 300ms;
    HttpClient client(settings);
    auto res = client.send(get(f.url("/hang")), Deadline::after(5s));
    ASSERT_FALSE(res);
    EXPECT_THAT(res.error().text(), EndsWith("timeout awaiting response headers"));
    // A request to a path that answers at once still succeeds after the timeout, so the client
    // stays usable.
    EXPECT_TRUE(client.send(get(f.url("/ok"))));
}

TEST(HttpClient, ReportsRefusedConnectionsWithTheTransportText) {
    std::string address;
    {
        auto s = Server::listen("127.0.0.1:0", {}, [](Request&) { return Response{}; });
        address = (*s)->localAddress();
    }
    HttpClient client({});
    auto res = client.send(get("http://" + address + "/"));
    ASSERT_FALSE(res);
    // The substring matches the transport's "couldn't connect" text whether its first letter is
    // upper or lower case.
    EXPECT_THAT(res.error().text(), HasSubstr("ouldn't connect"));
}

}  // namespace
}  // namespace scribolta::net
