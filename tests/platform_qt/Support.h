/*
 * Gives the platform tests the process's one QtPlatform (set by the test main), a loop that runs
 * Qt events until a condition holds, and a Recorder. The Recorder implements PlatformEvents by
 * turning each callback into strings, ids or counts. Tests attach it to an EventHub, drive the
 * platform, then compare what it logged.
 */
#pragma once
// What the Qt platform tests share: the one application of the process and
// a recorder of the events the platform delivers.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <string>
#include <vector>

#include "platform/Ports.h"
#include "platform/qt/QtPlatform.h"

namespace scribolta::testing {

platform::qt::QtPlatform& testPlatform();

// Runs the event loop until `done` holds or the time is up.
template <class Condition>
bool processEventsUntil(Condition done, int timeoutMs = 3000) {
    QElapsedTimer timer;
    timer.start();
    // Each pass processes events for at most 20 ms. `done` is checked again at the end, so a
    // condition met right at the timeout still counts.
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

struct Recorder : platform::PlatformEvents {
    std::vector<std::string> log;
    std::vector<std::string> messages;
    std::vector<int> ticks, commands;
    int moved = 0;
    std::vector<std::string> painted;

    // Formats a point as "x,y", the form every logged event uses.
    static std::string at(platform::Point p) {
        return std::to_string(p.x) + "," + std::to_string(p.y);
    }

    void timerTick(int id) override { ticks.push_back(id); }
    void instanceMessage(const std::string& m) override { messages.push_back(m); }
    void command(int id) override { commands.push_back(id); }
    void toolbarMoved() override { ++moved; }
    void toolbarCloseRequested() override { log.push_back("close"); }
    void overlayMouseDown(platform::Point p) override { log.push_back("down " + at(p)); }
    void overlayMouseMove(platform::Point p, bool left) override {
        log.push_back("move " + at(p) + (left ? " left" : ""));
    }
    void overlayMouseUp(platform::Point p) override { log.push_back("up " + at(p)); }
    void overlayCaptureLost() override { log.push_back("lost"); }
    void overlayWheel(platform::Point p, int delta, bool horizontal) override {
        log.push_back(std::string(horizontal ? "hwheel " : "wheel ") + at(p) + " " +
                      std::to_string(delta));
    }
    // Logs the id, the button's size and " pressed" when pressed. It then fills the face with {0,
    // 200, 0}, which renders as 0xFF00C800.
    void drawButton(int id, platform::Painter& painter, const platform::Rect& item, bool pressed,
                    bool) override {
        painted.push_back(std::to_string(id) + " " + std::to_string(item.width()) + "x" +
                          std::to_string(item.height()) + (pressed ? " pressed" : ""));
        painter.fillRect(item, {0, 200, 0});
    }
    void paintToolbar(platform::Painter& painter, const platform::Rect& client) override {
        painter.fillRect(client, {23, 28, 37});
    }
    // Only the top 20 rows count as caption, so presses there drag the toolbar instead of reaching
    // `toolbarMouse*`.
    bool isCaption(platform::Point p) override { return p.y < 20; }
    // `c` is in client coordinates and `s` in screen coordinates, logged as "down c at s".
    void toolbarMouseDown(platform::Point c, platform::Point s) override {
        toolbarMouse.push_back("down " + std::to_string(c.x) + "," + std::to_string(c.y) + " at " +
                               std::to_string(s.x) + "," + std::to_string(s.y));
    }
    void toolbarMouseMove(platform::Point s) override {
        toolbarMouse.push_back("move " + std::to_string(s.x) + "," + std::to_string(s.y));
    }
    void toolbarMouseUp(platform::Point s) override {
        toolbarMouse.push_back("up " + std::to_string(s.x) + "," + std::to_string(s.y));
    }
    std::vector<std::string> toolbarMouse;
};

}  // namespace scribolta::testing
