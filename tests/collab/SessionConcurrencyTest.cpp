// Many threads on one session at once, as the host service, the desktop and
// the panel use it. Meant to run under ThreadSanitizer as well.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/JsonMapping.h"
#include "collab/Fixtures.h"
#include "collab/Session.h"
#include "support/Matchers.h"

namespace scribolta::collab {
namespace {

using scribolta::testing::Succeeds;
using testing::makeIdentity;
using testing::makeMark;

// Eight submitter threads spread over five writers run beside six readers and one thread working
// frames, permissions and the clock; the final ink is checked only after every submitter has
// joined.
TEST(SessionConcurrencyTest, WritersReadersAndThePanelTogether) {
    ManualClock clock;
    Identity owner = makeIdentity("Paola", "paola@example.com");
    std::vector<Identity> people;
    std::vector<std::string> invited;
    for (int i = 0; i < 4; ++i) {
        invited.push_back("p" + std::to_string(i) + "@example.com");
        people.push_back(makeIdentity("P" + std::to_string(i), invited.back()));
    }
    std::atomic<int> trustCalls = 0;
    auto session = NewSession(
                       owner, {}, {}, {.ID = "m", .Name = "m", .Width = 1920, .Height = 1080},
                       invited, [&](TrustedMap, ColorMap) { ++trustCalls; }, clock)
                       .value();
    // Writers are the owner plus four approved people; thread t writes as writers[t % 5], so
    // threads 0 and 5 both write as the owner, while the thread number in each mark ID keeps their
    // marks apart.
    std::vector<std::string> writers = {owner.ID()};
    for (auto& p : people) {
        // Each person joins twice: pending first, connected after approval. Each approval fires
        // the trust callback once, which gives the four calls checked at the end.
        ASSERT_EQ(session->Join(p.JoinRequest(clock).value()).value().Status, "pending");
        ASSERT_THAT(session->Approve(p.ID(), true), Succeeds());
        ASSERT_EQ(session->Join(p.JoinRequest(clock).value()).value().Status, "connected");
        writers.push_back(p.ID());
    }

    constexpr int submitters = 8, strokesEach = 6, growth = 24;
    std::atomic<bool> done = false;
    std::vector<std::jthread> threads;
    for (int t = 0; t < submitters; ++t) {
        threads.emplace_back([&, t] {
            const std::string& author = writers[static_cast<std::size_t>(t) % writers.size()];
            for (int k = 0; k < strokesEach; ++k) {
                std::string id = "thread" + std::to_string(t) + "-mark" + std::to_string(k);
                // Each stroke is sent 24 times, growing by 8 points each time and marked done only
                // on the last send, so the session has to replace it in place rather than add a
                // new mark each time.
                for (int n = 1; n <= growth; ++n) {
                    Mark m = makeMark(id, static_cast<std::size_t>(n) * 8);
                    m.Done = n == growth;
                    EXPECT_THAT(session->Submit(
                                    author, {.Kind = "stroke", .Epoch = 1, .Mark = std::move(m)}),
                                Succeeds());
                    Command cursor{.Kind = "cursor", .Epoch = 1, .Cursor = Point{0.01 * n, 0.5}};
                    EXPECT_THAT(session->Submit(author, cursor), Succeeds());
                }
            }
        });
    }
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            std::uint64_t lastRevision = 0, lastInk = 0;
            while (!done) {
                State s = session->View();
                EXPECT_GE(s.Revision, lastRevision);
                EXPECT_GE(s.InkRevision, lastInk);
                lastRevision = s.Revision;
                lastInk = s.InkRevision;
                EXPECT_LE(s.Marks.size(), maxMarks);
                EXPECT_TRUE(s.Members.at(0).Host);
                EXPECT_TRUE(json::encode(s).has_value());
            }
        });
    }
    threads.emplace_back([&] {
        std::uint64_t seq = 0;
        while (!done) {
            ++seq;
            // Each frame is filled with the low byte of seq, so its contents change on each
            // publish while its size stays 1000.
            EXPECT_TRUE(session->PublishFrame(Bytes(1000, static_cast<std::uint8_t>(seq)), 1, seq));
            Frame f = session->LatestFrame();
            ASSERT_NE(f.JPEG, nullptr);
            EXPECT_EQ(f.JPEG->size(), 1000u);
            (void)session->Pending();
            (void)session->Configuration();
            EXPECT_THAT(session->Permission(people[0].ID(), true), Succeeds());
            (void)session->Authenticate(std::string(32, 'x'));
            clock.advance(std::chrono::milliseconds(1));
        }
    });
    // Only the submitters are joined here; done then ends the reader and frame loops, and clearing
    // the vector joins those jthreads.
    for (int t = 0; t < submitters; ++t) threads[static_cast<std::size_t>(t)].join();
    done = true;
    threads.clear();

    State s = session->View();
    // 8 threads × 6 strokes gives 48 marks, each ending with 24 × 8 = 192 points.
    ASSERT_EQ(s.Marks.size(), static_cast<std::size_t>(submitters * strokesEach));
    for (const Mark& m : s.Marks) {
        EXPECT_EQ(m.Points.size(), static_cast<std::size_t>(growth * 8)) << m.ID;
        EXPECT_TRUE(m.Done);
    }
    EXPECT_EQ(trustCalls, 4);
}

}  // namespace
}  // namespace scribolta::collab
