#pragma once
// The one application record of the desktop program and its operations:
// start-up and clean-up, the toolbar's commands, hotkeys and timer, the
// overlay's input, modes and rendering, the tray. Everything here runs on the
// UI thread. The desktop features (text notes, the ink clipboard, tracking,
// capture, the notebook, the shared view) are reached through the
// interfaces in `features`.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Clock.h"
#include "image/Image.h"
#include "ink/Drawing.h"
#include "ink/GrowingStroke.h"
#include "ink/Stroke.h"
#include "platform/Ports.h"
#include "shell/Features.h"
#include "shell/HotkeyId.h"
#include "shell/Settings.h"
#include "toolbar/CommandId.h"
#include "toolbar/RasterArt.h"
#include "toolbar/ToolbarState.h"

namespace scribolta::shell {

inline constexpr int kTimerPeriodMs = 33;
inline constexpr std::string_view kMessageTitle = "ScriboltaBeta";

class application final : public platform::PlatformEvents,
                          private capture::SaveSteps,
                          private notebook::NotebookDesk,
                          private textnotes::TextDesk,
                          private inkclip::EditDesk,
                          private tracking::TrackingDesk,
                          private sharedview::SharedDesk {
  public:
    application(platform::Platform& platform, Features features,
                const Clock& clock = systemClock());
    application(const application&) = delete;
    application& operator=(const application&) = delete;

    // ---- the record ----
    Features features;
    bool flat = true;  // the classic bar rather than the pencil case
    // The drag of the folded pencil case, and its art.
    bool caseDrag = false, caseMoved = false, caseZip = false;
    platform::Point caseDragPoint;  // where the press was, screen pixels
    platform::Rect caseDragRect;    // the toolbar then
    toolbar::rasterArt caseArt;
    image::Image caseSheet;
    double uiScale = 1;
    double inkSize = 1.0;
    bool compact = false;
    bool saving = false;
    std::vector<std::uint32_t> logoPixels;  // 0xFFRRGGBB
    int logoWidth = 0, logoHeight = 0;
    std::vector<std::uint32_t> bits;  // what the overlay shows
    ink::Drawing drawing;
    std::optional<ink::Stroke> current;
    ink::Tool mode = ink::Tool::Mouse;
    int color = 0;
    std::array<ink::InkColor, 4> colors{
        {{255, 65, 85}, {255, 225, 35}, {255, 55, 200}, {70, 190, 255}}};
    std::int32_t left = 0, top = 0;
    // Set through markDirty() (the whole overlay) or markStrokeDirty() (only
    // the stroke in progress changed), so that rendering knows how much of
    // the screen to present.
    bool dirty = false;
    bool visible = false;
    bool isPrivate = true;  // "private" in the settings
    bool captureOK = false;
    bool ready = false;
    bool closing = false;
    settings config;
    int dpi = 96;

    // ---- start-up and shutdown ----
    void applySettings(const settings& loaded);
    Result<void> start();
    void cleanup();
    void save();

    // ---- overlay ----
    void markDirty();
    void markStrokeDirty();
    Result<void> resize();
    void freeBitmap();
    void render();
    void makeClickThrough(bool on);
    void setMode(ink::Tool tool);
    void raise();
    void show();
    void hide();
    void setPrivate(bool on);
    void statusText(std::string_view text);
    void refreshStatus();
    void clear();
    void undo();
    void redo();
    void deleteLast();
    ink::InkColor screenInk() const;

    // ---- toolbar ----
    void layoutStrip();
    void layoutFlat();
    void caseRegion();
    void keepBarVisible();
    void repaintBar();
    void toggleCompact();
    void switchLook();
    Result<void> addTips();
    Result<void> loadLogo();
    Result<void> initExtras();
    void trayMenu();
    void inviteMenu();
    void colorCommand(int id);
    void timerTickNow();
    toolbar::ToolbarState toolbarState() const;

    // ---- platform events ----
    void timerTick(int timerId) override;
    void displayChanged() override;
    void instanceMessage(const std::string& message) override;
    void hotkey(int id) override;
    void trayClicked(platform::TrayClick click) override;
    void command(int id) override;
    void toolbarMoved() override;
    void toolbarCloseRequested() override;
    void dpiChanged(const platform::Rect& suggested) override;
    void paintToolbar(platform::Painter& painter, const platform::Rect& client) override;
    void drawButton(int id, platform::Painter& painter, const platform::Rect& item, bool pressed,
                    bool focus) override;
    bool isCaption(platform::Point) override;
    void toolbarMouseDown(platform::Point client, platform::Point screen) override;
    void toolbarMouseMove(platform::Point screen) override;
    void toolbarMouseUp(platform::Point screen) override;
    void overlayMouseDown(platform::Point p) override;
    void overlayMouseMove(platform::Point p, bool leftDown) override;
    void overlayMouseUp(platform::Point p) override;
    void overlayCaptureLost() override;
    void overlayWheel(platform::Point p, int delta, bool horizontal) override;

    // Ends the program: the toolbar goes away and the loop quits once.
    void destroyToolbar();

    platform::Platform& platform() { return platform_; }
    const Clock& clock() const { return clock_; }

  private:
    // ---- saving the screen: the steps the capture feature borrows ----
    void beginSaving() override;
    void commitCurrentStroke() override;
    void returnToMouse() override;
    void hideToolbar() override;
    void clearVisibleInk() override;
    void endSaving() override;
    void showStatus(std::string_view text) override { statusText(text); }

    // ---- what the notebook borrows ----
    ink::Tool currentTool() const override { return mode; }
    ink::InkColor paletteColor() const override { return colors[static_cast<std::size_t>(color)]; }
    double currentInkSize() const override { return inkSize; }
    void selectTool(ink::Tool tool) override { setMode(tool); }
    void pauseDrawingHotkeys() override { registerDrawingHotkeys(false); }
    void restackWindows() override { raise(); }
    bool screenSaveRunning() const override { return saving; }
    void setScreenSaveRunning(bool on) override { saving = on; }
    bool startPageTextDrag(ink::Drawing& page, ink::Point at) override;
    void updatePageTextDrag(ink::Drawing& page, ink::Point at) override;
    void finishPageTextDrag(ink::Drawing& page, bool cancel) override;
    bool pageTextDragActive() const override;
    void beginPageText(ink::Point at) override;
    void finishPageText() override;
    // The screen-save command: the page while the notebook is shown.
    void saveScreenOrPage();

    // ---- text notes: the steps the editor and note dragging borrow ----
    void enterTextEditor() override;
    void returnToTool(ink::Tool tool) override;
    // currentTool() and currentInkSize() are the notebook's above.
    int screenDpi() const override { return dpi; }
    ink::InkColor inkColor() const override { return screenInk(); }
    void attachScreenStroke(ink::Stroke& stroke) override;
    bool betaCommitStroke(const ink::Stroke& stroke) override;
    void addToDesktop(ink::Stroke note) override;
    void addToPage(ink::Stroke note) override;
    bool mayMoveNote(const ink::Stroke& note) const override;
    bool hostingSession() const override;
    void bringForward() override;

    // ---- the ink clipboard: the steps its commands borrow ----
    // showStatus() and paletteColor() are those of saving and the notebook.
    ink::Point pastePoint() override;
    void attachPasted(ink::Stroke& stroke) override;

    // ---- what tracking borrows ----
    // screenSaveRunning() and showStatus() are those above.
    bool trackingOff() const override;
    bool notebookShown() const override { return features.notebook.visible(); }
    bool inkBusy() const override;
    bool passThroughTool() const override { return mode == ink::Tool::Mouse; }
    ink::Drawing& desktopDrawing() override { return drawing; }
    std::span<const std::uint32_t> overlayPixels() const override { return bits; }
    std::int32_t overlayLeft() const override { return left; }
    std::int32_t overlayTop() const override { return top; }
    void fullRepaint() override;
    void clearAfterScreenCapture() override;

    // ---- what the session panel's choices change ----
    // selectTool() is the notebook's above.
    void toggleNotebook() override;
    void applyLook(sharedview::Look look) override;
    // overlayLeft(), overlayTop(), attachScreenStroke(), showStatus(),
    // screenSaveRunning() and screenDpi() are those above.
    ink::Drawing* overlayDrawing() override { return &drawing; }
    const ink::Stroke* strokeInProgress() const override { return current ? &*current : nullptr; }
    void dropStrokeInProgress() override;
    bool noteDragActive() const override { return features.text.textDragActive(); }
    void redrawOverlay() override;
    void hostingStarted() override;
    void hostingStopped() override;
    void participationChanged(bool participant) override;

    bool inSession() const;
    bool editNotebookInstead(notebook::NotebookEdit edit);
    void inkEditCommand(inkclip::EditCommand command);
    void registerDrawingHotkeys(bool on);
    void dropCurrent();
    void finishStroke(ink::Stroke done);
    bool drawingModeFill() const;
    // Shows `area` of the drawing again, with the stroke in progress on it.
    void renderArea(const platform::Rect& area);

    platform::Platform& platform_;
    const Clock& clock_;
    int timerId_ = 0;
    bool fullRender_ = true;
    // Overlay pixels to show again at the next render besides the growing
    // stroke's own change: where a finished or dropped stroke was.
    platform::Rect pendingArea_{};
    ink::GrowingStroke growing_;
    std::vector<HotkeyId> globalHotkeys_;  // those that were registered
    bool drawingHotkeys_ = false;
    bool barShownBeforeSave_ = false;
    ink::Tool toolBeforeSave_ = ink::Tool::Mouse;
};

}  // namespace scribolta::shell
