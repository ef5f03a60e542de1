/*
 * Tests the studio hooks: copyStudioImage, which puts an image on a clipboard as PNG;
 * studioCaptureText, which picks the notes that become a capture's text; and the capture job,
 * which grabs the screen. Helpers build a solid image, a PNG whose header is rewritten with a
 * valid checksum, and single-point strokes and marks. The capture-job fixture wires FakeScreens,
 * FakeScreenGrabber, FakeToolbar and FakeClipboard into StudioPorts. FakeStudioDesk holds a
 * drawing plus one uncommitted stroke, which can only reach the text through commitCurrentStroke.
 * The job tests check the toolbar is hidden at the moment of the grab and afterwards left as it
 * was before.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/Jpeg.h"
#include "image/Png.h"
#include "platform/fake/FakeCapture.h"
#include "platform/fake/FakePlatform.h"
#include "sharedview/StudioHooks.h"
#include "support/Matchers.h"

namespace scribolta::sharedview {
namespace {

using testing::ErrorIs;

// Only the red and alpha bytes of each 4-byte RGBA pixel are written, so a 4 x 4 image has its
// loop visit offsets 0, 4, … 60.
image::Image solid(int width, int height) {
    auto img = image::Image::create(width, height).value();
    for (std::size_t i = 0; i < img.rgba().size(); i += 4) {
        img.rgba()[i] = 200;
        img.rgba()[i + 3] = 255;
    }
    return img;
}

// Reflected CRC-32 with polynomial 0xEDB88320, starting from all ones and inverted at the end, as
// the PNG format requires for each chunk. The mask 0u - (crc & 1u) is all ones when the low bit is
// set and zero otherwise, so the polynomial is XORed in without a branch.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Overwrites four existing bytes big-endian and never grows out, so at + 4 must be within its
// size; for example 5000 is written as 00 00 13 88.
void putBE(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out[at + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

// A small PNG whose header claims another size: the size check must refuse
// it before anything is decoded.
std::vector<std::uint8_t> pngClaiming(std::uint32_t width, std::uint32_t height) {
    // PNG layout: 8 signature bytes, then the IHDR length at 8, its type at 12, width at 16 and
    // height at 20. Its CRC at 29 covers the type plus 13 data bytes, which is 17 bytes from
    // offset 12. Recomputing it keeps the chunk well formed, so only the size limit can refuse the
    // result.
    auto png = image::encodePng(solid(4, 4)).value();
    putBE(png, 16, width);
    putBE(png, 20, height);
    putBE(png, 29, crc32(std::span(png).subspan(12, 17)));
    return png;
}

TEST(CopyStudioImage, PutsPNGOnTheClipboardAndRefusesWhatItCannotTake) {
    const auto png = image::encodePng(solid(40, 30)).value();
    const auto jpeg = image::encodeJpeg(solid(40, 30), 72).value();
    // Dropping the last 20 bytes cuts past the 12-byte closing chunk into the data. The header
    // stays readable, so the failure can only come while decoding.
    auto brokenPng = png;
    brokenPng.resize(brokenPng.size() - 20);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool busy;
        const char* error;  // none: copied
    };
    // 5000 x 9000 claims 45,000,000 pixels. 5000 x 8001 claims 40,005,000, one row of 5000 over
    // 40,000,000. The GIF signature checks that bytes which are not PNG or JPEG are refused with
    // the same message.
    const std::vector<Case> cases = {
        {"png", png, false, nullptr},
        {"jpeg", jpeg, false, nullptr},
        {"5000 x 9000 claimed", pngClaiming(5000, 9000), false,
         "Immagine non valida o troppo grande"},
        {"one row past 40 MP", pngClaiming(5000, 8001), false,
         "Immagine non valida o troppo grande"},
        {"not an image",
         {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0},
         false,
         "Immagine non valida o troppo grande"},
        {"busy clipboard", png, true, "Appunti occupati: riprova"},
    };
    // A fresh clipboard per case keeps items from one case out of the next case's emptiness check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::fake::FakeClipboard clipboard;
        clipboard.busy = c.busy;
        auto r = copyStudioImage(clipboard, c.bytes);
        if (c.error) {
            EXPECT_THAT(r, ErrorIs(c.error));
            EXPECT_TRUE(clipboard.items.empty());
            continue;
        }
        ASSERT_TRUE(r) << r.error().text();
        // The JPEG case must also be found under "image/png" and decode to 40 x 30, so whatever
        // comes in is re-encoded as PNG.
        const auto* copied = clipboard.find("image/png");
        ASSERT_NE(copied, nullptr);
        auto decoded = image::decodePng(*copied);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width(), 40);
        EXPECT_EQ(decoded->height(), 30);
    }
    // A PNG whose data is cut short fails in decoding, with nothing copied.
    platform::fake::FakeClipboard clipboard;
    // Kept out of the table because only failure is checked here, not the message text.
    EXPECT_FALSE(copyStudioImage(clipboard, brokenPng));
    EXPECT_TRUE(clipboard.items.empty());
}

// One point is given so the stroke is not empty of geometry; only Tool and Text vary between
// calls.
ink::Stroke stroke(ink::Tool tool, std::string text = {}) {
    ink::Stroke s;
    s.Tool = tool;
    s.Text = std::move(text);
    s.Points = {{1, 1}};
    return s;
}

collab::Mark mark(std::string author, std::string text) {
    collab::Mark m;
    m.Author = std::move(author);
    m.Text = std::move(text);
    return m;
}

TEST(StudioCaptureText, NotesOfTheOverlayOrTheSessionsTextMarks) {
    ink::Drawing drawing;
    drawing.Strokes = {stroke(ink::Tool::Text, "Prima"), stroke(ink::Tool::Chalk),
                       stroke(ink::Tool::Text, ""), stroke(ink::Tool::Text, "Seconda")};
    collab::State session;
    session.Marks = {mark("Anna", "ciao"), mark("Luca", ""), mark("Io", "fine")};
    struct Case {
        const char* name;
        bool notebook;
        const collab::State* hosted;
        const char* text;
    };
    // Without a session, non-empty Text strokes are joined with newlines, while the Chalk stroke
    // and the empty text are dropped. Hosting with the notebook hidden gives the marks instead as
    // "Author: text", skipping the empty one. Showing the notebook brings the overlay's notes back
    // even while hosting.
    const Case cases[] = {
        {"no session", false, nullptr, "Prima\nSeconda"},
        {"hosting", false, &session, "Anna: ciao\nIo: fine"},
        {"hosting with the notebook shown", true, &session, "Prima\nSeconda"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(studioCaptureText(&drawing, c.notebook, c.hosted), c.text);
    }
    EXPECT_EQ(studioCaptureText(nullptr, false, nullptr), "");
}

// commitCurrentStroke moves pending into the drawing and clears it, so a second call adds nothing.
struct FakeStudioDesk : SharedDesk {
    void selectTool(ink::Tool) override {}
    void toggleNotebook() override {}
    void applyLook(Look) override {}
    void commitCurrentStroke() override {
        if (pending) drawing.Strokes.push_back(*pending);
        pending.reset();
    }
    ink::Drawing* overlayDrawing() override { return &drawing; }
    ink::Drawing drawing;
    std::optional<ink::Stroke> pending;
};

// One 64 x 40 screen at 96 DPI, a grabber whose pixels are all one colour, and a toolbar that is
// shown before each test.
struct StudioCaptureJob : ::testing::Test {
    StudioCaptureJob() {
        screens.list = {{{0, 0, 64, 40}, {0, 0, 64, 40}, 96}};
        grabber.screenArea = {0, 0, 64, 40};
        grabber.screen.assign(64 * 40, 0xFF3366CC);
        toolbar.create({0, 0, 100, 30}, "Scribolta");
        toolbar.show();
    }
    StudioPorts ports() { return {screens, grabber, toolbar, clipboard}; }

    platform::fake::FakeScreens screens;
    platform::fake::FakeScreenGrabber grabber;
    platform::fake::FakeToolbar toolbar;
    platform::fake::FakeClipboard clipboard;
    FakeStudioDesk desk;
};

TEST_F(StudioCaptureJob, TakesTheScreenWithoutTheToolbarAndTheNotesWithTheStrokeInProgress) {
    desk.drawing.Strokes = {stroke(ink::Tool::Text, "Già scritto")};
    desk.pending = stroke(ink::Tool::Text, "In corso");
    // Starts true so that if the grabber never calls duringGrab, the EXPECT_FALSE below fails.
    bool toolbarDuringGrab = true;
    grabber.duringGrab = [&] { toolbarDuringGrab = toolbar.shown(); };

    auto job = studioCaptureJob(ports(), [&] { return StudioScene{&desk, nullptr}; });
    auto shot = job();
    ASSERT_TRUE(shot) << shot.error().text();
    EXPECT_FALSE(toolbarDuringGrab);
    EXPECT_TRUE(toolbar.shown());
    EXPECT_GE(grabber.settles, 1);
    EXPECT_EQ(shot->text, "Già scritto\nIn corso");
    // shot->png holds chars, so it is viewed as bytes for decodePng.
    auto png = image::decodePng(
        std::span(reinterpret_cast<const std::uint8_t*>(shot->png.data()), shot->png.size()));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width(), 64);
    EXPECT_EQ(png->height(), 40);
}

// The same job object runs twice. The first run shows the toolbar is brought back after an error.
// The second shows that a toolbar hidden beforehand is not shown afterwards, so its earlier state
// is restored rather than always shown.
TEST_F(StudioCaptureJob, AFailedGrabStillBringsTheToolbarBackAndAHiddenOneStaysHidden) {
    grabber.failWith = "cattura non riuscita";
    auto job = studioCaptureJob(ports(), [&] { return StudioScene{&desk, nullptr}; });
    EXPECT_THAT(job(), ErrorIs("cattura non riuscita"));
    EXPECT_TRUE(toolbar.shown());

    toolbar.hide();
    grabber.failWith.clear();
    ASSERT_TRUE(job());
    EXPECT_FALSE(toolbar.shown());
}

}  // namespace
}  // namespace scribolta::sharedview
