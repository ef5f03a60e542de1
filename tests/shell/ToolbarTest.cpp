/*
 * Toolbar tests in two parts: how the running shell handles toolbar commands, hotkeys, tray clicks
 * and menus, and the classic look's layout and painting functions called directly. The shell tests
 * check the application's fields, the fake toolbar and the settings file after each command; the
 * look tests record drawing calls with RecordingPainter and compare colours, circles, icons,
 * images and labels. Commands and hotkeys are plain numbers, such as 116 to fold or unfold the bar
 * and 120 to 123 for the colours.
 */
#include <gmock/gmock.h>

#include "ShellFixture.h"
#include "support/RecordingPainter.h"
#include "toolbar/ClassicLayout.h"
#include "toolbar/ClassicLook.h"

namespace scribolta::shell::testing {
namespace {

using ink::Tool;

TEST_F(ShellTest, NothingButTheTimerWhileSaving) {
    startApp();
    // While saving, the command and both hotkeys are ignored: the mode stays Mouse and the bar
    // stays shown; only the timer tick still runs, and it clears dirty.
    app->saving = true;
    app->command(101);
    app->hotkey(3);
    app->hotkey(1);
    EXPECT_EQ(app->mode, Tool::Mouse);
    EXPECT_TRUE(fake.toolbar.shown());
    app->markDirty();
    // The key of the only timer start made.
    app->timerTick(fake.loop.timers.begin()->first);
    EXPECT_FALSE(app->dirty);
}

TEST_F(ShellTest, InkSizeStaysWithinItsBounds) {
    startApp();
    struct Case {
        double from;
        int command;
        double to;
    };
    // 145 steps down and 146 steps up by 0.25 within 0.25 to 4, e.g. 0.5 goes to 0.25 and 3.75 to
    // 4, while a size already at a bound stays there.
    const Case cases[] = {
        {0.25, 145, 0.25}, {0.5, 145, 0.25}, {4, 146, 4}, {3.75, 146, 4}, {1, 146, 1.25}};
    for (const auto& c : cases) {
        app->inkSize = c.from;
        app->command(c.command);
        EXPECT_EQ(app->inkSize, c.to) << c.from << " " << c.command;
    }
}

TEST_F(ShellTest, ColourChangesOnlyOutsideASession) {
    startApp();
    // Colour 3 is checked on the bar and written to the settings at once.
    app->command(123);
    EXPECT_EQ(app->color, 3);
    EXPECT_TRUE(fake.toolbar.checked(123));
    EXPECT_FALSE(fake.toolbar.checked(120));
    EXPECT_THAT(readSettings(), ::testing::HasSubstr("\"Color\": 3"));

    // As a participant the colour command is refused with a title message, but once the notebook
    // is shown the same command changes the colour.
    rec.shared.currentRole = sharedview::Role::Participant;
    app->command(121);
    EXPECT_EQ(app->color, 3);
    EXPECT_EQ(fake.toolbar.title(),
              "Scribolta · In sessione il tuo colore è assegnato automaticamente");
    rec.notebook.shown = true;  // the notebook keeps its own colours
    app->command(121);
    EXPECT_EQ(app->color, 1);
}

TEST_F(ShellTest, TrayAndWebsiteMenus) {
    startApp();
    app->command(101);
    drag({{10, 10}, {30, 30}});
    app->hotkey(1);
    app->trayClicked(platform::TrayClick::Left);
    EXPECT_TRUE(fake.toolbar.shown());

    // Choice 203 from the four-entry tray menu clears the drawn strokes, and 204 asks the loop to
    // quit.
    fake.shell.nextMenuChoice = 203;
    app->trayClicked(platform::TrayClick::Right);
    ASSERT_EQ(fake.shell.menus.back().size(), 4u);
    EXPECT_EQ(fake.shell.menus.back()[3].text, "Chiudi Scribolta");
    EXPECT_TRUE(app->drawing.Strokes.empty());

    app->trayClicked(platform::TrayClick::Right);  // dismissed
    EXPECT_FALSE(fake.loop.quitRequested());
    fake.shell.nextMenuChoice = 204;
    app->trayClicked(platform::TrayClick::Right);
    EXPECT_TRUE(fake.loop.quitRequested());

    fake.shell.nextMenuChoice = 2;
    // Command 149 opens the website menu; choice 2 is "Share with colleagues" and opens a link
    // ending in the share query.
    app->command(149);
    EXPECT_EQ(fake.shell.menus.back()[1].text, "Share with colleagues");
    ASSERT_EQ(fake.shell.opened.size(), 1u);
    EXPECT_THAT(fake.shell.opened[0], ::testing::EndsWith("/download?share=1&ref=toolbar"));
}

TEST(ClassicLayout, ScaleAndSize) {
    struct Case {
        int dpi, screenWidth;
        double scale;
    };
    const Case cases[] = {
        {96, 1920, 1}, {96, 890, 1}, {96, 800, 776.0 / 866}, {144, 3840, 1.5}, {96, 300, 0.6}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(toolbar::flatScale(c.dpi, c.screenWidth), c.scale);
    EXPECT_EQ(toolbar::flatWindowSize(1, false), (platform::Point{866, 92}));
    EXPECT_EQ(toolbar::flatWindowSize(1, true), (platform::Point{316, 56}));
    // The open size 866 × 92 times 1.5 gives 1299 × 138.
    EXPECT_EQ(toolbar::flatWindowSize(1.5, false), (platform::Point{1299, 138}));
}

TEST(ClassicLayout, KeptInsideTheWorkArea) {
    platform::Rect work{0, 0, 1920, 1040};
    struct Case {
        platform::Rect bar;
        platform::Point to;
    };
    // The bar is kept 8 pixels inside the work area: at (1500, 1000) it moves to (1046, 940).
    const Case cases[] = {
        {{100, 100, 966, 192}, {100, 100}},
        {{1500, 1000, 2366, 1092}, {1920 - 866 - 8, 1040 - 92 - 8}},
        {{-300, -20, 566, 72}, {8, 8}},
        {{-10, 10, 2990, 102}, {8, 10}},  // wider than the work area: left edge wins
    };
    for (const auto& c : cases) EXPECT_EQ(toolbar::keptVisible(c.bar, work), c.to);
}

TEST_F(ShellTest, LayoutOpenAndFolded) {
    startApp();
    EXPECT_EQ(fake.toolbar.rect().width(), 866);
    EXPECT_EQ(fake.toolbar.rect().height(), 92);
    EXPECT_EQ(fake.toolbar.roundCorner, 12);
    EXPECT_EQ(fake.toolbar.fontPixels, 13);
    // At scale 1 the open bar is 866 × 92, with these button rectangles.
    EXPECT_EQ(fake.toolbar.buttonRect(113), (platform::Rect{658, 10, 693, 46}));
    EXPECT_EQ(fake.toolbar.buttonRect(145), (platform::Rect{365, 51, 395, 82}));
    app->command(116);
    EXPECT_EQ(fake.toolbar.rect().width(), 316);
    EXPECT_EQ(fake.toolbar.rect().height(), 56);
    // Folded, only buttons 147, 116, 149 and 112 stay shown.
    for (const auto& [id, b] : fake.toolbar.buttons)
        EXPECT_EQ(b.shown, id == 147 || id == 116 || id == 149 || id == 112) << id;
    app->command(116);
    // Unfolding brings back the other buttons, such as 100.
    EXPECT_TRUE(fake.toolbar.buttonShown(100));
}

using scribolta::testing::RecordingPainter;

TEST(ClassicLook, ButtonFaces) {
    toolbar::ToolbarState st;
    st.mode = Tool::Chalk;
    st.isPrivate = true;
    platform::Rect item{0, 0, 33, 36};
    struct Case {
        int id;
        bool pressed;
        platform::Rgb face;
        platform::Rgb lines;
    };
    // With Chalk as the tool, 101 is the current tool; 113 is drawn in green because isPrivate is
    // set.
    const Case cases[] = {
        {101, false, {235, 241, 251}, {23, 32, 48}},  // the current tool: light with dark lines
        {100, false, {23, 28, 37}, {235, 241, 251}},
        {101, true, {64, 76, 98}, {23, 32, 48}},      // pressed wins for the face
        {113, false, {23, 28, 37}, {117, 216, 160}},  // capture exclusion on
        {143, false, {23, 28, 37}, {235, 241, 251}},
    };
    for (const auto& c : cases) {
        RecordingPainter p;
        toolbar::drawFlatControl(p, c.id, item, c.pressed, false, st);
        ASSERT_FALSE(p.fills.empty());
        EXPECT_EQ(p.fills[0].c, c.face) << c.id;
        ASSERT_FALSE(p.lineColors.empty());
        for (auto lc : p.lineColors) EXPECT_EQ(lc, c.lines) << c.id;
    }
    RecordingPainter swatch;
    st.color = 2;
    toolbar::drawFlatControl(swatch, 122, item, false, false, st);
    // The chosen colour's swatch draws a filled circle of 6 and a ring of 10; swatch 121, not the
    // chosen colour, draws one circle.
    EXPECT_EQ(swatch.circles, (std::vector<std::pair<int, bool>>{{6, true}, {10, false}}));
    RecordingPainter other;
    toolbar::drawFlatControl(other, 121, item, false, true, st);
    EXPECT_EQ(other.circles.size(), 1u);
    RecordingPainter logo;
    toolbar::drawFlatControl(logo, 149, item, false, false, st);
    EXPECT_EQ(logo.icons, 1);
}

TEST(ClassicLook, BrandLabels) {
    EXPECT_EQ(toolbar::inkSizeLabel(1), "1×");
    EXPECT_EQ(toolbar::inkSizeLabel(0.25), "0.25×");
    EXPECT_EQ(toolbar::inkSizeLabel(1.25), "1.2×");
    // One decimal except for 0.25, so 1.25 shows as 1.2 and 3.75 as 3.8.
    EXPECT_EQ(toolbar::inkSizeLabel(3.75), "3.8×");
    toolbar::ToolbarState st;
    EXPECT_EQ(toolbar::flatStatusLabel(st), "Scegli uno strumento");
    st.mode = Tool::Pen;
    EXPECT_EQ(toolbar::flatStatusLabel(st), "Trascina col tasto sinistro");
    st.role = toolbar::SessionRole::Hosting;
    st.memberCount = 3;
    // A host's status gives the member count, here 3.
    EXPECT_EQ(toolbar::flatStatusLabel(st), "Presentatore · 3 partecipanti");
    st.role = toolbar::SessionRole::Participant;
    EXPECT_EQ(toolbar::flatStatusLabel(st), "Collega · scrivi nella vista condivisa");

    RecordingPainter p;
    // A 2 × 2 logo of opaque black pixels; folded, the brand paints the image and no text.
    std::vector<std::uint32_t> logo(4, 0xFF000000);
    st.logoPixels = logo;
    st.logoWidth = st.logoHeight = 2;
    st.compact = true;
    toolbar::paintFlatBrand(p, {0, 0, 316, 56}, st);
    EXPECT_EQ(p.images, 1);
    EXPECT_TRUE(p.texts.empty());  // folded: the logo stays, the labels go
}

}  // namespace
}  // namespace scribolta::shell::testing
