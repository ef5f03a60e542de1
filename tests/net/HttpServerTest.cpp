/*
 * Exercises the HTTP server end to end. Each test starts it on a loopback port that the system
 * picks, through listenOrDie, and drives it with the library's HttpClient, with a RawClient that
 * writes bytes directly, or with a TlsClient. The test then checks statuses, bodies, timing and
 * what the handler recorded. Handlers that must block signal a promise on entry and wait on a
 * shared future capped at 10 s, and each test sets the release before it ends. TLS tests generate
 * fresh test certificates and pin the client to one through pinned.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "Helpers.h"
#include "RawClient.h"
#include "TestTls.h"
#include "TlsClient.h"
#include "base/Base64.h"
#include "net/HttpClient.h"
#include "net/HttpServer.h"
#include "support/Matchers.h"
#include "support/TempDir.h"

namespace scribolta::net {
namespace {

using namespace std::chrono_literals;
using scribolta::testing::get;
using scribolta::testing::post;
using scribolta::testing::RawClient;
using scribolta::testing::reply;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Port 0 lets the system choose a free port, so tests never collide. A failed listen becomes an
// exception, which gtest reports as a failure of the test that called it.
std::unique_ptr<Server> listenOrDie(ServerSettings settings, Handler handler) {
    auto server = Server::listen("127.0.0.1:0", std::move(settings), std::move(handler));
    if (!server) throw std::runtime_error(server.error().text());
    return std::move(*server);
}

// localAddress carries the chosen port, so the URL reaches this very server.
std::string url(const Server& s, std::string_view path) {
    return "http://" + s.localAddress() + std::string(path);
}

TEST(HttpServer, HandsTheHandlerTheWholeRequest) {
    Request seen;
    auto server = listenOrDie({}, [&](Request& r) {
        // Copied out so the checks below can run after the client has returned.
        seen = r;
        Response res;
        res.status = 201;
        res.headers.set("X-Echo", r.headers.get("X-Test"));
        res.body = "made";
        return res;
    });
    HttpClient client({});
    // The path holds an escaped space and so does the query; the checks below show that only the
    // path is decoded.
    ClientRequest req = post(url(*server, "/a%20b/c?x=1&y=%20"), "payload");
    req.headers.set("X-Test", "value");
    auto res = client.send(req);
    ASSERT_TRUE(res) << res.error().text();
    EXPECT_EQ(res->status, 201);
    EXPECT_EQ(res->body, "made");
    // A lowercase lookup still finds X-Echo, so header names match without regard to case.
    EXPECT_EQ(res->headers.get("x-echo"), "value");
    // The server adds the length itself: "made" is 4 bytes.
    EXPECT_EQ(res->headers.get("Content-Length"), "4");
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/a b/c");
    EXPECT_EQ(seen.query, "x=1&y=%20");
    EXPECT_EQ(seen.body, "payload");
    EXPECT_EQ(seen.remoteAddress, "127.0.0.1");
    EXPECT_FALSE(seen.bodyTooLarge);
}

TEST(HttpServer, KeepsConnectionsAliveAndTheClientReusesThem) {
    std::set<int> ports;
    std::mutex mu;
    auto server = listenOrDie({}, [&](Request& r) {
        // Handlers may run on different threads, so the set is guarded.
        std::lock_guard lock(mu);
        // The client's source port identifies its connection: five requests on one port mean one
        // reused connection.
        ports.insert(r.remotePort);
        return Response{};
    });
    HttpClient client({});
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(client.send(get(url(*server, "/"))));
    EXPECT_EQ(ports.size(), 1u);
    // Dropping the idle connection forces a new one, and so a second port.
    client.closeIdleConnections();
    ASSERT_TRUE(client.send(get(url(*server, "/"))));
    EXPECT_EQ(ports.size(), 2u);
}

TEST(HttpServer, SlowHandlerDoesNotStallOtherConnections) {
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    auto server = listenOrDie({}, [&](Request& r) {
        if (r.path == "/slow") {
            entered.set_value();
            // The cap keeps a failed test from hanging the handler thread forever.
            released.wait_for(10s);
        }
        Response res;
        res.body = r.path;
        return res;
    });
    HttpClient client({});
    auto slow =
        std::async(std::launch::async, [&] { return client.send(get(url(*server, "/slow"))); });
    // The slow handler holds its thread before the others ask.
    ASSERT_EQ(entered.get_future().wait_for(5s), std::future_status::ready);
    for (int i = 0; i < 3; ++i) {
        // Each fast request must finish within 3 s while /slow is still held, so it cannot be
        // queued behind it.
        auto fast = client.send(get(url(*server, "/fast")), Deadline::after(3s));
        ASSERT_TRUE(fast) << fast.error().text();
        EXPECT_EQ(fast->body, "/fast");
    }
    // Still pending here proves the fast answers did not wait for the slow one.
    EXPECT_EQ(slow.wait_for(0s), std::future_status::timeout);
    release.set_value();
    EXPECT_EQ(slow.get()->body, "/slow");
}

// Requests chosen to be answered on the I/O thread need no handler thread:
// they go on while the only one is held, on a kept-alive connection too.
TEST(HttpServer, AnswersChosenRequestsWithoutAHandlerThread) {
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    std::set<std::thread::id> getThreads;
    std::mutex mu;
    ServerSettings settings;
    // One handler thread, which the POST below occupies; only inline answers can go on meanwhile.
    settings.maxHandlerThreads = 1;
    // Chooses by request: every GET is answered where it is read, and the POST goes to the handler
    // thread.
    settings.answerInline = [](const Request& r) { return r.method == "GET"; };
    auto server = listenOrDie(settings, [&](Request& r) {
        if (r.method == "POST") {
            entered.set_value();
            released.wait_for(10s);
        } else {
            std::lock_guard lock(mu);
            getThreads.insert(std::this_thread::get_id());
        }
        Response res;
        res.body = r.method + " " + r.path;
        return res;
    });
    HttpClient client({});
    auto slow = std::async(std::launch::async,
                           [&] { return client.send(post(url(*server, "/slow"), "x")); });
    ASSERT_EQ(entered.get_future().wait_for(5s), std::future_status::ready);
    for (int i = 0; i < 3; ++i) {
        auto fast = client.send(get(url(*server, "/fast")), Deadline::after(3s));
        ASSERT_TRUE(fast) << fast.error().text();
        EXPECT_EQ(fast->body, "GET /fast");
    }
    EXPECT_EQ(slow.wait_for(0s), std::future_status::timeout);
    release.set_value();
    EXPECT_EQ(slow.get()->body, "POST /slow");
    EXPECT_EQ(getThreads.size(), 1u);  // the server's one I/O thread
}

TEST(HttpServer, CutsATricklingHeaderAtTheHeaderTimeoutWhileServingOthers) {
    ServerSettings settings;
    // The header timeout is far shorter than the read timeout, so only it can explain a close
    // within the bounds checked below.
    settings.readHeaderTimeout = 600ms;
    settings.readTimeout = 5s;
    auto server = listenOrDie(settings, [](Request&) { return reply("ok"); });
    RawClient slow(server->port());
    ASSERT_TRUE(slow.connected());
    std::atomic<bool> stop{false};
    auto start = std::chrono::steady_clock::now();
    std::thread trickle([&] {
        // This prefix is 33 bytes; at 20 ms each it alone takes about 660 ms, already past the 600
        // ms header timeout. The header is never finished.
        std::string head = "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ";
        for (char c : head) {
            // A failed send means the server has closed, which ends the trickle.
            if (stop || !slow.send(std::string(1, c))) return;
            std::this_thread::sleep_for(20ms);
        }
        while (!stop && slow.send("a")) std::this_thread::sleep_for(50ms);
    });
    HttpClient client({});
    // Ordinary clients are served while the trickling one is held open.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client.send(get(url(*server, "/")), Deadline::after(2s))->body, "ok");
    bool closed = false;
    auto answer = slow.readUntilClosed(5s, &closed);
    auto elapsed = std::chrono::steady_clock::now() - start;
    stop = true;
    trickle.join();
    EXPECT_TRUE(closed);
    // Nothing at all is written back: the connection is cut, not answered.
    EXPECT_EQ(answer, "");
    // The lower bound sits below 600 ms to allow timer slack. The upper bound stays well under the
    // 5 s read timeout.
    EXPECT_GE(elapsed, 500ms);
    EXPECT_LT(elapsed, 4s);
}

TEST(HttpServer, IdleKeptAliveConnectionIsClosedAfterTheIdleTimeout) {
    ServerSettings settings;
    settings.idleTimeout = 300ms;
    auto server = listenOrDie(settings, [](Request&) { return reply("ok"); });
    RawClient raw(server->port());
    ASSERT_TRUE(raw.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    bool closed = false;
    // The request is answered, then the kept-alive connection sits idle past 300 ms and must be
    // closed before the 3 s wait ends.
    auto answer = raw.readUntilClosed(3s, &closed);
    EXPECT_THAT(answer, StartsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(closed);
}

TEST(HttpServer, RefusesHeadersOver8192BytesAndMalformedRequests) {
    ServerSettings settings;
    settings.maxHeaderBytes = 8192;
    std::atomic<int> calls{0};
    auto server = listenOrDie(settings, [&](Request&) {
        ++calls;
        return Response{};
    });
    struct Case {
        std::string request;
        std::string statusLine;
    };
    // About 8.2 KB of one header goes past the 8192-byte limit. The 8000-byte version below stays
    // within it.
    std::string big = "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(8200, 'a') + "\r\n\r\n";
    std::string fits = "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(8000, 'a') + "\r\n\r\n";
    for (const auto& c :
         {Case{big, "HTTP/1.1 431 Request Header Fields Too Large"}, Case{fits, "HTTP/1.1 200 OK"},
          Case{"GET /\r\n\r\n", "HTTP/1.1 400 Bad Request"},
          Case{"G@T / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
          Case{"GET nopath HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
          Case{"GET /%zz HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
          Case{"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n",
               "HTTP/1.1 400 Bad Request"},
          Case{"POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
               "HTTP/1.1 400 Bad Request"},
          // HTTP/1.1 asks for exactly one Host header; HTTP/1.0 for none.
          Case{"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
          Case{"GET / HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", "HTTP/1.1 400 Bad Request"},
          Case{"GET / HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK"}}) {
        RawClient raw(server->port());
        ASSERT_TRUE(raw.send(c.request));
        auto answer = raw.readUntilClosed(3s);
        // The first 40 bytes of the request identify the failing case.
        EXPECT_THAT(answer, StartsWith(c.statusLine + "\r\n")) << c.request.substr(0, 40);
    }
    // Only the two well-formed requests, fits and the HTTP/1.0 one, reach the handler.
    EXPECT_EQ(calls, 2);
}

TEST(HttpServer, BodiesOverTheRouteLimitReachTheHandlerMarkedAndCut) {
    ServerSettings settings;
    // The limit is chosen per request; the first argument is ignored here, and only the path
    // decides.
    settings.bodyLimit = [](std::string_view, std::string_view path) -> std::uint64_t {
        return path == "/small" ? 10 : 1000;
    };
    std::mutex mu;
    std::vector<std::pair<std::size_t, bool>> seen;
    auto server = listenOrDie(settings, [&](Request& r) {
        std::lock_guard lock(mu);
        seen.emplace_back(r.body.size(), r.bodyTooLarge);
        // The handler, not the server, turns the mark into 400.
        return reply("", r.bodyTooLarge ? 400 : 200);
    });
    HttpClient client({});
    // Exactly 10 bytes is at the limit and passes unmarked, while 11 is marked.
    EXPECT_EQ(client.send(post(url(*server, "/small"), std::string(10, 'x')))->status, 200);
    EXPECT_EQ(client.send(post(url(*server, "/small"), std::string(11, 'x')))->status, 400);
    // The same 11 bytes pass on a path whose limit is 1000.
    EXPECT_EQ(client.send(post(url(*server, "/big"), std::string(11, 'x')))->status, 200);
    // A large body announced by its length is refused unread, and the answer
    // still arrives although the client is still sending.
    EXPECT_EQ(client.send(post(url(*server, "/small"), std::string(4 << 20, 'x')))->status, 400);
    // A chunked body is cut where it passes the limit.
    RawClient raw(server->port());
    // Two 8-byte chunks, 16 bytes in all, go past the 10-byte limit of /small.
    raw.send(
        "POST /small HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
        "chunked\r\n\r\n8\r\n12345678\r\n8\r\n12345678\r\n0\r\n\r\n");
    EXPECT_THAT(raw.readUntilClosed(3s), StartsWith("HTTP/1.1 400 Bad Request\r\n"));
    std::lock_guard lock(mu);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], (std::pair<std::size_t, bool>(10, false)));
    EXPECT_EQ(seen[1].second, true);
    // A cut body keeps at most the limit.
    EXPECT_LE(seen[1].first, 10u);
    EXPECT_EQ(seen[2], (std::pair<std::size_t, bool>(11, false)));
    // The 4 MiB body announced by Content-Length reaches the handler empty and marked.
    EXPECT_EQ(seen[3], (std::pair<std::size_t, bool>(0, true)));
    EXPECT_TRUE(seen[4].second);
    EXPECT_LE(seen[4].first, 10u);
}

TEST(HttpServer, CloseDropsOpenConnectionsWithoutWaitingForHandlers) {
    std::promise<void> entered, release;
    auto enteredFuture = entered.get_future();
    auto released = release.get_future().share();
    auto server = listenOrDie({}, [&](Request&) {
        entered.set_value();
        released.wait_for(10s);
        return Response{};
    });
    HttpClient client({});
    // With a deadline: a server that fails to close must fail the test, not
    // hold it.
    auto pending = std::async(std::launch::async, [&] {
        // Blocks in the handler until close; the client must then fail instead of waiting out the
        // deadline.
        return client.send(get(url(*server, "/")), Deadline::after(10s));
    });
    ASSERT_EQ(enteredFuture.wait_for(3s), std::future_status::ready);
    // Connected but silent, to check that close also drops connections with no request.
    RawClient idle(server->port());
    auto start = std::chrono::steady_clock::now();
    // If close waited for the blocked handler, it would take up to 10 s, and the 3 s checks below
    // would fail.
    server->close();
    EXPECT_EQ(pending.wait_for(3s), std::future_status::ready);
    EXPECT_FALSE(pending.get());
    bool closed = false;
    idle.readUntilClosed(3s, &closed);
    EXPECT_TRUE(closed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    // Once closed, the server takes no new requests.
    EXPECT_FALSE(client.send(get(url(*server, "/")), Deadline::after(2s)));
    // Lets the blocked handler thread return so it outlives nothing.
    release.set_value();
}

TEST(HttpServer, ServesFilesWithRangesAndConditions) {
    scribolta::testing::TempDir dir;
    std::filesystem::path path = dir.file("data.bin");
    // The temporary stream is closed at the end of the statement, so the file holds its 10 bytes
    // before the server reads it.
    std::ofstream(path) << "0123456789";
    auto server = listenOrDie({}, [&](Request&) {
        Response res;
        res.file = FileBody{path};
        return res;
    });
    HttpClient client({});
    auto whole = client.send(get(url(*server, "/")));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->body, "0123456789");
    // Kept as a std::string so that etag.c_str() stays valid through the cases below.
    std::string etag(whole->headers.get("ETag"));
    ASSERT_FALSE(etag.empty());

    struct Case {
        const char* name;
        const char* value;
        int status;
        const char* body;
    };
    // Ranges are inclusive: 2-4 is "234". -3 is the last three bytes, 7- runs to the end, a start
    // past the 10 bytes gives 416, and more than one range is answered whole with 200. A matching
    // If-None-Match gives 304, and a failed If-Match gives 412.
    for (auto c : {Case{"Range", "bytes=2-4", 206, "234"}, Case{"Range", "bytes=-3", 206, "789"},
                   Case{"Range", "bytes=7-", 206, "789"}, Case{"Range", "bytes=20-", 416, ""},
                   Case{"Range", "bytes=1-2,4-5", 200, "0123456789"},
                   Case{"If-None-Match", etag.c_str(), 304, ""},
                   Case{"If-None-Match", "\"other\"", 200, "0123456789"},
                   Case{"If-Match", "\"other\"", 412, ""}}) {
        ClientRequest req = get(url(*server, "/"));
        req.headers.set(c.name, c.value);
        auto res = client.send(req);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << c.name << ": " << c.value;
        EXPECT_EQ(res->body, c.body) << c.name << ": " << c.value;
    }
}

TEST(HttpServer, ListenRefusesAPortInUseAndIPv6) {
    auto first = listenOrDie({}, [](Request&) { return Response{}; });
    // Same address and port as the first server, so the bind fails.
    auto second = Server::listen(first->localAddress(), {}, [](Request&) { return Response{}; });
    ASSERT_FALSE(second);
    EXPECT_THAT(second.error().text(), HasSubstr("bind: "));
    // An IPv6 address is refused.
    EXPECT_FALSE(Server::listen("[::1]:0", {}, [](Request&) { return Response{}; }));
}

TEST(HttpServer, ResetsConnectionsBeyondThePerAddressAndTotalLimits) {
    ServerSettings settings;
    settings.maxConnectionsPerAddress = 2;
    settings.maxConnections = 3;
    auto server = listenOrDie(settings, [](Request&) { return reply("ok"); });
    // A connection counts as served only if a 200 arrives within 3 s.
    auto served = [](RawClient& c) {
        return c.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n") &&
               c.readAtLeast(1, 3s).starts_with("HTTP/1.1 200 OK\r\n");
    };
    // The last argument picks the client's local address, which is how the per-address limit is
    // reached from one machine. a1 is a pointer so it can be closed halfway through the test.
    auto a1 = std::make_unique<RawClient>(server->port(), "127.0.0.1", "127.0.0.1");
    RawClient a2(server->port(), "127.0.0.1", "127.0.0.1");
    ASSERT_TRUE(served(*a1));
    ASSERT_TRUE(served(a2));
    RawClient a3(server->port(), "127.0.0.1", "127.0.0.1");
    EXPECT_FALSE(served(a3)) << "a third connection from one address";
    RawClient b1(server->port(), "127.0.0.1", "127.0.0.2");
    EXPECT_TRUE(served(b1)) << "another address, within the total";
    RawClient c1(server->port(), "127.0.0.1", "127.0.0.3");
    // a1, a2 and b1 already fill the total of 3.
    EXPECT_FALSE(served(c1)) << "beyond the total";

    // A connection that ends gives its place back.
    a1.reset();
    bool again = false;
    // The server notices the closed connection only after some delay, so new connections are tried
    // for up to 3 s.
    for (auto until = std::chrono::steady_clock::now() + 3s;
         !again && std::chrono::steady_clock::now() < until;) {
        RawClient next(server->port(), "127.0.0.1", "127.0.0.1");
        again = served(next);
    }
    EXPECT_TRUE(again);
}

// An answer larger than the socket takes at once is finished when the
// reader catches up, and requests sent together are answered in order.
template <class Client>
void expectLargeAnswerThenSmall(Client& client, const std::string& big) {
    // Both requests go in one send, so the second arrives while the large answer is still going
    // out.
    ASSERT_TRUE(
        client.send("GET /big HTTP/1.1\r\nHost: x\r\n\r\nGET /small HTTP/1.1\r\nHost: x\r\n\r\n"));
    // The second answer ends with its blank line and the body "small".
    std::string tail = "\r\n\r\nsmall";
    // Reads at least the whole large body's worth of bytes, then keeps reading until the small
    // answer's end shows up or 5 s pass.
    auto answer = client.readAtLeast(big.size(), 20s);
    for (auto until = std::chrono::steady_clock::now() + 5s;
         !answer.ends_with(tail) && std::chrono::steady_clock::now() < until;)
        answer += client.readAtLeast(1, 1s);
    auto headEnd = answer.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    // The large answer's head must announce exactly its size.
    EXPECT_THAT(answer.substr(0, headEnd),
                HasSubstr("Content-Length: " + std::to_string(big.size())));
    ASSERT_GE(answer.size(), headEnd + 4 + big.size());
    EXPECT_TRUE(answer.compare(headEnd + 4, big.size(), big) == 0) << "the large body differs";
    // Whatever follows the large body must be the second answer.
    auto second = answer.substr(headEnd + 4 + big.size());
    EXPECT_THAT(second, StartsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(second.ends_with(tail)) << second;
}

std::string patternOf(std::size_t size) {
    std::string out(size, '\0');
    // The shift by i / 251 breaks the 256-byte period of i * 7, so a chunk sent at the wrong
    // offset differs from what is expected. For example, i = 1 gives 7.
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return out;
}

Response bigOrSmall(const Request& r, const std::shared_ptr<const std::string>& big) {
    if (r.path != "/big") return reply("small");
    Response res;
    // /big is answered from the one shared string, given as a shared body rather than as body.
    res.shared = SharedBytes::of(big);
    return res;
}

TEST(HttpServer, FinishesLargeAnswersForASlowReader) {
    // A 4 MiB answer, far more than a socket takes at once.
    auto big = std::make_shared<const std::string>(patternOf(4 << 20));
    auto server = listenOrDie({}, [&](Request& r) { return bigOrSmall(r, big); });
    RawClient client(server->port(), "127.0.0.1", nullptr, 4096);
    expectLargeAnswerThenSmall(client, *big);
}

// ---- TLS ----

struct TlsServer {
    // Declared before server, so the certificate exists when the constructor body hands it to the
    // settings.
    scribolta::testing::TestCertificate cert = scribolta::testing::makeTestCertificate();
    std::unique_ptr<Server> server;
    TlsServer() {
        ServerSettings settings;
        settings.tls = TlsSettings{cert.certificatePEM, cert.privateKeyPEM};
        server = listenOrDie(settings, [](Request& r) { return reply("secret " + r.path); });
    }
    std::string url(std::string_view path) const {
        return "https://" + server->localAddress() + std::string(path);
    }
};

ClientSettings pinned(const std::string& pem) {
    ClientSettings s;
    s.trustedCertificatePEM = pem;
    // The name the client checks in the certificate. It must match the test certificate for the
    // pinned client below to succeed.
    s.serverName = "scribolta.local";
    // Bounds the handshake tests that are meant to fail.
    s.connectTimeout = 3s;
    return s;
}

TEST(HttpServerTls, ServesAClientThatTrustsExactlyItsCertificate) {
    TlsServer tls;
    HttpClient client(pinned(tls.cert.certificatePEM));
    auto res = client.send(get(tls.url("/x")));
    ASSERT_TRUE(res) << res.error().text();
    EXPECT_EQ(res->body, "secret /x");
}

// A shared body goes out as its pieces, in order and whole, whether it is
// small enough to travel with the head or not, over TLS and without; a HEAD
// answer carries only its length.
TEST(HttpServerTls, SendsSharedPiecesInOrder) {
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;
    };
    // 300 pieces of 7 bytes, then one of 20 000.
    std::vector<std::size_t> many(300, 7);  // more than one send or record takes
    many.push_back(20'000);
    // The first case sums to 16 384 bytes with an empty piece between. Empty pieces also appear
    // among the large ones.
    const Case cases[] = {
        {"small, with the head", {3, 0, 16381}},
        {"large, small pieces between big ones", {5, 100'000, 1, 0, 40'000, 7}},
        {"one large piece", {300'000}},
        {"many small pieces", many},
    };
    auto cert = scribolta::testing::makeTestCertificate();
    std::string expected;
    std::vector<std::size_t> sizes;
    // Cuts the expected text into consecutive views of the shared string, one per size. The
    // SharedBytes keeps that string alive while the views are sent. expected and sizes are read by
    // reference, which works because each send returns before the next case changes them.
    auto handler = [&](Request&) {
        auto text = std::make_shared<std::string>(expected);
        Response res;
        res.shared = SharedBytes{text, {}};
        std::size_t at = 0;
        for (std::size_t n : sizes) {
            res.shared->pieces.push_back(asBytes(std::string_view(*text).substr(at, n)));
            at += n;
        }
        return res;
    };
    for (bool tls : {true, false}) {
        ServerSettings settings;
        if (tls) settings.tls = TlsSettings{cert.certificatePEM, cert.privateKeyPEM};
        auto server = listenOrDie(settings, handler);
        HttpClient client(tls ? pinned(cert.certificatePEM) : ClientSettings{});
        const std::string url = (tls ? "https://" : "http://") + server->localAddress() + "/";
        for (const auto& c : cases) {
            sizes = c.sizes;
            expected.clear();
            for (std::size_t n : sizes)
                for (std::size_t i = 0; i < n; ++i)
                    expected.push_back(static_cast<char>('a' + (expected.size() * 7 + i) % 26));
            auto res = client.send(get(url));
            ASSERT_TRUE(res) << c.name << ": " << res.error().text();
            EXPECT_EQ(res->body, expected) << c.name << (tls ? " over TLS" : "");
            ClientRequest head = get(url);
            head.method = "HEAD";
            auto headRes = client.send(head);
            ASSERT_TRUE(headRes) << c.name << ": " << headRes.error().text();
            EXPECT_EQ(headRes->body, "") << c.name;
            // HEAD gets no body, but the length of the full body.
            EXPECT_EQ(headRes->headers.get("Content-Length"), std::to_string(expected.size()))
                << c.name;
        }
    }
}

TEST(HttpServerTls, AClientPinnedToAnotherCertificateFailsTheHandshake) {
    TlsServer tls;
    auto other = scribolta::testing::makeTestCertificate();
    HttpClient client(pinned(other.certificatePEM));
    auto res = client.send(get(tls.url("/x")));
    ASSERT_FALSE(res);
    // The pinned client rejects the server's certificate during the handshake.
    EXPECT_THAT(res.error().text(), HasSubstr("SSL"));
}

TEST(HttpServerTls, TheNameIsCheckedIndependentlyOfTheAddress) {
    TlsServer tls;
    auto settings = pinned(tls.cert.certificatePEM);
    // The certificate is the trusted one, but its name does not match, so the request fails.
    settings.serverName = "other.local";
    HttpClient client(settings);
    EXPECT_FALSE(client.send(get(tls.url("/x"))));
    // Without a trusted certificate the system's authorities decide, and they
    // do not know this one.
    HttpClient system({});
    EXPECT_FALSE(system.send(get(tls.url("/x"))));
}

TEST(HttpServerTls, HandshakeStaysWithinTheHeaderTimeout) {
    auto cert = scribolta::testing::makeTestCertificate();
    ServerSettings settings;
    settings.tls = TlsSettings{cert.certificatePEM, cert.privateKeyPEM};
    settings.readHeaderTimeout = 300ms;
    auto server = listenOrDie(settings, [](Request&) { return Response{}; });
    // Connects and never sends, not even a TLS hello; the server must close it rather than wait
    // for the handshake.
    RawClient silent(server->port());
    bool closed = false;
    silent.readUntilClosed(3s, &closed);
    EXPECT_TRUE(closed);
}

TEST(HttpServerTls, FinishesLargeAnswersForASlowReader) {
    auto cert = scribolta::testing::makeTestCertificate();
    ServerSettings settings;
    settings.tls = TlsSettings{cert.certificatePEM, cert.privateKeyPEM};
    auto big = std::make_shared<const std::string>(patternOf(4 << 20));
    auto server = listenOrDie(settings, [&](Request& r) { return bigOrSmall(r, big); });
    scribolta::testing::TlsClient client(server->port(), 4096);
    ASSERT_TRUE(client.connected());
    expectLargeAnswerThenSmall(client, *big);
}

// Heap bytes in use, in every arena.
std::size_t heapInUse() {
    auto info = mallinfo2();
    // hblkhd adds blocks allocated by mmap, which uordblks does not count.
    return info.uordblks + info.hblkhd;
}

TEST(HttpServerTls, ConnectionsHoldNoBuffersWhileTheyWait) {
    auto cert = scribolta::testing::makeTestCertificate();
    ServerSettings settings;
    settings.tls = TlsSettings{cert.certificatePEM, cert.privateKeyPEM};
    settings.maxConnectionsPerAddress = 1000;
    auto server = listenOrDie(settings, [](Request&) { return reply("ok"); });
    // Connections are taken in order: once a later one is answered, the
    // earlier ones are set up and waiting.
    auto settled = [&] {
        scribolta::testing::TlsClient probe(server->port());
        ASSERT_TRUE(probe.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
        ASSERT_THAT(probe.readAtLeast(1, 3s), StartsWith("HTTP/1.1 200 OK"));
    };
    constexpr std::size_t count = 200;
    // Settles setup from before so its allocations are not counted against the connections.
    settled();
    auto before = heapInUse();
    std::vector<std::unique_ptr<RawClient>> silent;
    for (std::size_t i = 0; i < count; ++i)
        silent.push_back(std::make_unique<RawClient>(server->port()));
    settled();
    // The min keeps the unsigned difference from wrapping when the heap shrank: before 1 000 000
    // and now 900 000 gives 0, not a huge number.
    auto perSilent = (heapInUse() - std::min(before, heapInUse())) / count;

    before = heapInUse();
    std::vector<std::unique_ptr<scribolta::testing::TlsClient>> idle;
    for (std::size_t i = 0; i < count; ++i) {
        // Each connection finishes a request, so it is measured while it waits between requests,
        // not before its first one.
        idle.push_back(std::make_unique<scribolta::testing::TlsClient>(server->port()));
        ASSERT_TRUE(idle.back()->send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
        ASSERT_THAT(idle.back()->readAtLeast(1, 3s), StartsWith("HTTP/1.1 200 OK"));
    }
    settled();
    auto perIdle = (heapInUse() - std::min(before, heapInUse())) / count;
    // A plain TCP connection that sent nothing may cost under 4 KiB on the server.
    EXPECT_LT(perSilent, 4u << 10) << "a connection that sent nothing";
    // The client's side of these connections is in this process too, about
    // 34 KiB of OpenSSL's; the server's buffers alone would be over 64 KiB.
    EXPECT_LT(perIdle, 64u << 10) << "a TLS connection between requests, both sides";
}

TEST(HttpServerTls, RefusesAKeyThatDoesNotMatchTheCertificate) {
    auto a = scribolta::testing::makeTestCertificate();
    auto b = scribolta::testing::makeTestCertificate();
    ServerSettings settings;
    // The key belongs to another certificate, so listen must fail.
    settings.tls = TlsSettings{a.certificatePEM, b.privateKeyPEM};
    EXPECT_THAT(Server::listen("127.0.0.1:0", settings, [](Request&) { return Response{}; }),
                scribolta::testing::ErrorIs("tls: private key does not match public key"));
    // Input with no PEM data is refused with its own text.
    settings.tls = TlsSettings{"nothing", a.privateKeyPEM};
    EXPECT_THAT(
        Server::listen("127.0.0.1:0", settings, [](Request&) { return Response{}; }),
        scribolta::testing::ErrorIs("tls: failed to find any PEM data in certificate input"));
}

}  // namespace
}  // namespace scribolta::net
