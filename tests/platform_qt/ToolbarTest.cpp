// The toolbar window: owner-drawn buttons, commands, dragging, shape.
#include <gmock/gmock.h>

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/qt/QtToolbar.h"
#include "platform/qt/WindowStack.h"
#include "platform_qt/Support.h"

namespace scribolta::platform::qt {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Recorder;

// The toolbar is created at {100, 50, 500, 142}, a 400×92 window. Button 101 is placed at {162,
// 10, 195, 46}, which is 33×36.
class QtToolbarTest : public ::testing::Test {
  protected:
    QtToolbarTest() {
        hub.attach(&recorder);
        toolbar.create({100, 50, 500, 142}, "Scribolta");
        toolbar.addButton(101, "Gessetto");
        toolbar.placeButton(101, {162, 10, 195, 46});
    }
    ToolbarWidget& window() { return *toolbar.widget(); }
    // Every event carries LeftButton as its button. Only the held buttons vary, and the global
    // position is mapped from the target.
    void mouse(QWidget& target, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), QPointF(target.mapToGlobal(at)), Qt::LeftButton, held,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &event);
    }

    EventHub hub;
    Recorder recorder;
    WindowStack stack;
    QtToolbar toolbar{hub, stack};
};

TEST_F(QtToolbarTest, ButtonsAreDrawnByTheDesktopInTheirOwnCoordinates) {
    EXPECT_EQ(toolbar.buttonRect(101), (Rect{162, 10, 195, 46}));
    // The image matches the button's 33×36 size, and its centre must show the Recorder's green
    // fill.
    QImage face(33, 36, QImage::Format_RGB32);
    toolbar.button(101)->render(&face);
    EXPECT_THAT(recorder.painted, ElementsAre("101 33x36"));
    EXPECT_EQ(face.pixel(16, 18), 0xFF00C800u);

    toolbar.button(101)->setDown(true);
    toolbar.button(101)->render(&face);
    EXPECT_EQ(recorder.painted.back(), "101 33x36 pressed");
}

TEST_F(QtToolbarTest, ClickIsACommandAndNeverTogglesTheCheck) {
    // Clicks report the command each time, but only `setChecked` changes the check.
    toolbar.setChecked(101, true);
    toolbar.button(101)->click();
    toolbar.button(101)->click();
    EXPECT_THAT(recorder.commands, ElementsAre(101, 101));
    EXPECT_TRUE(toolbar.checked(101));
    toolbar.setChecked(101, false);
    EXPECT_FALSE(toolbar.checked(101));
}

TEST_F(QtToolbarTest, UnknownButtonsAreIgnored) {
    // Id 999 was never added, so every call is ignored and the queries give false or an empty
    // Rect.
    toolbar.placeButton(999, {0, 0, 10, 10});
    toolbar.setChecked(999, true);
    EXPECT_FALSE(toolbar.checked(999));
    EXPECT_FALSE(toolbar.buttonShown(999));
    EXPECT_EQ(toolbar.buttonRect(999), Rect{});
}

TEST_F(QtToolbarTest, ShowingAndHidingAButton) {
    EXPECT_TRUE(toolbar.buttonShown(101));
    toolbar.showButton(101, false);
    EXPECT_FALSE(toolbar.buttonShown(101));
}

TEST_F(QtToolbarTest, DragFromACaptionMovesTheWindow) {
    toolbar.show();
    recorder.moved = 0;
    // y 5 is in the caption. Moving by (40, 20) shifts the window from 100,50 to 140,70 and keeps
    // its 400×92 size.
    mouse(window(), QEvent::MouseButtonPress, {30, 5}, Qt::LeftButton);
    mouse(window(), QEvent::MouseMove, {70, 25}, Qt::LeftButton);
    mouse(window(), QEvent::MouseButtonRelease, {70, 25}, Qt::NoButton);
    EXPECT_EQ(toolbar.rect(), (Rect{140, 70, 540, 162}));
    EXPECT_GT(recorder.moved, 0);
}

TEST_F(QtToolbarTest, PressOutsideACaptionGoesToTheDesktop) {
    toolbar.show();
    // y 50 is outside the caption. Client point 30,50 plus the window origin 100,50 gives screen
    // 130,100, and moves report only screen points.
    mouse(window(), QEvent::MouseButtonPress, {30, 50}, Qt::LeftButton);
    mouse(window(), QEvent::MouseMove, {70, 80}, Qt::LeftButton);
    mouse(window(), QEvent::MouseButtonRelease, {70, 80}, Qt::NoButton);
    EXPECT_EQ(toolbar.rect(), (Rect{100, 50, 500, 142}));
    EXPECT_THAT(recorder.toolbarMouse,
                ElementsAre("down 30,50 at 130,100", "move 170,130", "up 170,130"));
    // A drag from a caption is the window's own.
    mouse(window(), QEvent::MouseButtonPress, {30, 5}, Qt::LeftButton);
    mouse(window(), QEvent::MouseButtonRelease, {30, 5}, Qt::NoButton);
    // The caption press and release add nothing, so the log still holds its three entries.
    EXPECT_EQ(recorder.toolbarMouse.size(), 3u);
}

TEST_F(QtToolbarTest, KeyColouredPixelsAreCutOutOfTheShape) {
    // The picture matches the 400×92 window. Key-coloured pixels are cut out, leaving the case at
    // x 50..349, y 20..69.
    constexpr std::uint32_t kKey = 0xFF010001, kCase = 0xFF204080;
    std::vector<std::uint32_t> picture(400 * 92, kKey);
    for (int y = 20; y < 70; ++y)
        for (int x = 50; x < 350; ++x) picture[static_cast<std::size_t>(y) * 400 + x] = kCase;
    // This pixel differs from the key by one in the low byte and stays in the shape, so only an
    // exact match is cut.
    picture[30 * 400 + 60] = 0xFF010002;  // near the key colour, still part of the case
    picture[40 * 400 + 70] = kKey;        // a hole inside the case
    toolbar.setRoundShape(12);
    toolbar.setKeyShape(picture, 400, 92);
    QRegion shape = window().mask();
    EXPECT_TRUE(shape.contains(QPoint(50, 20)));
    EXPECT_TRUE(shape.contains(QPoint(349, 69)));
    EXPECT_TRUE(shape.contains(QPoint(60, 30)));
    EXPECT_FALSE(shape.contains(QPoint(70, 40)));
    EXPECT_FALSE(shape.contains(QPoint(49, 20)));
    // Row 70 is just below the case.
    EXPECT_FALSE(shape.contains(QPoint(200, 70)));
    EXPECT_EQ(shape.boundingRect(), QRect(50, 20, 300, 50));
    // The classic look's round shape replaces it, and an empty picture
    // removes it.
    toolbar.setRoundShape(12);
    // The round shape replaces the key shape: (200, 80) was outside the case but lies inside the
    // rounded window.
    EXPECT_TRUE(window().mask().contains(QPoint(200, 80)));
    toolbar.setKeyShape(picture, 400, 92);
    // An empty picture clears the mask altogether.
    toolbar.setKeyShape({}, 0, 0);
    EXPECT_TRUE(window().mask().isEmpty());
}

TEST_F(QtToolbarTest, CloseIsOnlyARequest) {
    toolbar.show();
    // Closing the widget only logs "close". The window stays shown and existing.
    window().close();
    EXPECT_THAT(recorder.log, ElementsAre("close"));
    EXPECT_TRUE(toolbar.shown());
    EXPECT_TRUE(toolbar.exists());
}

TEST_F(QtToolbarTest, RoundShapeCutsTheCornersAndFollowsResizes) {
    toolbar.setRoundShape(12);
    QRegion shape = window().mask();
    // A radius of 12 cuts the outer corners, yet (6, 0) on the top edge is expected inside.
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(399, 91)));
    EXPECT_TRUE(shape.contains(QPoint(6, 0)));
    EXPECT_TRUE(shape.contains(QPoint(200, 46)));
    // After resizing to 300×50 the mask is rebuilt: the new bottom-right corner is cut and the
    // right edge's middle is kept.
    toolbar.resize(300, 50);
    EXPECT_FALSE(window().mask().contains(QPoint(299, 49)));
    EXPECT_TRUE(window().mask().contains(QPoint(299, 25)));
    // A radius of 0 removes the mask.
    toolbar.setRoundShape(0);
    EXPECT_TRUE(window().mask().isEmpty());
}

TEST_F(QtToolbarTest, DestroyForgetsTheWindowAndItsButtons) {
    // After `destroy`, nothing of the old window or button 101 remains. `create` works again with
    // the new title, and no commands are sent along the way.
    toolbar.destroy();
    EXPECT_FALSE(toolbar.exists());
    EXPECT_FALSE(toolbar.buttonShown(101));
    EXPECT_EQ(toolbar.rect(), Rect{});
    toolbar.create({0, 0, 10, 10}, "again");
    EXPECT_TRUE(toolbar.exists());
    EXPECT_EQ(toolbar.title(), "again");
    EXPECT_THAT(recorder.commands, IsEmpty());
}

}  // namespace
}  // namespace scribolta::platform::qt
