// Two session panels on loopback, a presenter's and a colleague's, for the
// browser tests of the panel page against the real server. The presenter's
// side publishes a frame every 180 ms as the desktop does, in a colour of
// the view's epoch.
//
// Prints one line {"presenter": URL, "guest": URL}; then answers each line
// "state" on standard input with one JSON line: the presenter's status and
// session state, and the tools both panels were asked for. Ends at "quit" or
// at the end of its input.

#include <array>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/JsonMapping.h"
#include "collab/PanelFixture.h"
#include "image/Jpeg.h"

using namespace scribolta;
using collab::Options;
using collab::Screen;
using collab::Session;

namespace {

std::vector<std::uint8_t> frameOfEpoch(std::uint64_t epoch) {
    constexpr int width = 480, height = 270;
    static constexpr std::array<std::array<std::uint8_t, 3>, 3> colors{
        {{40, 80, 160}, {40, 150, 90}, {170, 90, 40}}};
    const auto& c = colors[epoch % colors.size()];
    std::vector<std::uint8_t> rgba;
    rgba.reserve(width * height * 4);
    for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {c[0], c[1], c[2], 255});
    auto image = image::Image::fromRgba(width, height, std::move(rgba));
    return image::encodeJpeg(*image, 72).value();
}

std::string stateLine(collab::testing::PanelUnderTest& presenter,
                      collab::testing::PanelUnderTest& guest) {
    auto view = presenter.app->View();
    return R"({"join":)" + json::encode(view.join).value() + R"(,"state":)" +
           json::encode(view.state).value() + R"(,"presenterTool":)" +
           json::encode(presenter.app->Tool()).value() + R"(,"guestTool":)" +
           json::encode(guest.app->Tool()).value() + R"(,"guestJoin":)" +
           json::encode(guest.app->View().join).value() + "}";
}

}  // namespace

int main() {
    std::mutex mu;
    std::shared_ptr<Session> hosted;
    collab::testing::PanelUnderTest presenter({}, [&](Options& o) {
        o.OnHost = [&](std::shared_ptr<Session> session, const Screen&, bool) -> Result<void> {
            std::lock_guard lock(mu);
            hosted = std::move(session);
            return {};
        };
        o.OnStop = [&] {
            std::lock_guard lock(mu);
            hosted.reset();
        };
    });
    collab::testing::PanelUnderTest guest;
    std::cout << R"({"presenter":)" << *json::encode(presenter.app->URL()) << R"(,"guest":)"
              << *json::encode(guest.app->URL()) << "}" << std::endl;

    std::jthread publisher([&](std::stop_token stop) {
        std::uint64_t seq = 0;
        while (!stop.stop_requested()) {
            std::shared_ptr<Session> session;
            {
                std::lock_guard lock(mu);
                session = hosted;
            }
            if (session) {
                const auto epoch = session->View().Epoch;
                session->PublishFrame(frameOfEpoch(epoch), epoch, ++seq);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(180));
        }
    });

    for (std::string line; std::getline(std::cin, line) && line != "quit";) {
        if (line == "state") std::cout << stateLine(presenter, guest) << std::endl;
    }
    publisher.request_stop();
    publisher.join();
    guest.app->Close();
    presenter.app->Close();
    return 0;
}
