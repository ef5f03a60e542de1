// The overlay: drawing input, tools, rendering, visibility and the edit
// commands of the desktop ink.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "ink/StrokeRasterizer.h"
#include "shell/Application.h"
#include "shell/Seams.h"

namespace scribolta::shell {

namespace {

using platform::Key;
using platform::Rect;

struct DrawingHotkey {
    int id;
    unsigned modifiers;
    Key key;
};

// Exists only while a tool other than Mouse is selected.
constexpr DrawingHotkey kDrawingHotkeys[] = {
    {20, 0, Key::Escape},
    {21, platform::Ctrl, Key::Z},
    {22, platform::Ctrl, Key::Y},
    {23, platform::Ctrl | platform::Shift, Key::Z},
    {24, 0, Key::Delete},
    {25, platform::Ctrl | platform::Shift, Key::Delete},
    {26, 0, Key::Backspace},
    {28, 0, Key::T},
    {27, platform::Ctrl, Key::S},
    {29, platform::Ctrl, Key::A},
    {30, platform::Ctrl, Key::C},
    {31, platform::Ctrl, Key::X},
    {32, platform::Ctrl, Key::V},
};

constexpr std::uint32_t kNearTransparent = 0x01000000;

double baseWidth(ink::Tool tool) {
    switch (tool) {
        case ink::Tool::Highlighter: return 22;
        case ink::Tool::Pencil: return 2;
        case ink::Tool::Marker: return 8;
        case ink::Tool::Pen: return 2.5;
        case ink::Tool::Brush: return 13;
        case ink::Tool::Eraser: return 30;
        default: return 4;  // Chalk and Arrow
    }
}

const char* sessionToolName(ink::Tool tool) {
    switch (tool) {
        case ink::Tool::Mouse: return "pointer";
        case ink::Tool::Highlighter: return "highlight";
        case ink::Tool::Arrow: return "arrow";
        case ink::Tool::Pencil: return "pencil";
        case ink::Tool::Marker: return "marker";
        case ink::Tool::Brush: return "brush";
        case ink::Tool::Eraser: return "eraser";
        case ink::Tool::Text: return "text";
        default: return "pen";  // Chalk and Pen
    }
}

ink::Point relativeTo(const ink::Stroke& s, platform::Point p) {
    ink::Point q{static_cast<double>(p.x), static_cast<double>(p.y)};
    if (s.anchor) {
        q.X -= s.anchor->offset.X;
        q.Y -= s.anchor->offset.Y;
    }
    return q;
}

}  // namespace

ink::InkColor application::screenInk() const {
    return beta.hosting ? beta.hostColor : colors[static_cast<std::size_t>(color)];
}

// ---- overlay input ----

void application::overlayMouseDown(platform::Point p) {
    if (mode == ink::Tool::Mouse) return;
    drawing.selected = 0;
    if (mode == ink::Tool::Text) {
        if (!startTextDrag(*this, p.x, p.y)) beginText(*this, p.x, p.y);
        return;
    }
    ink::Stroke s;
    s.Tool = mode;
    s.Width = baseWidth(mode) * inkSize * dpi / 96;
    s.Color = screenInk();
    s.Points.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
    current = std::move(s);
    attachScreenStroke(*this, *current);
    betaStartStroke(*this);
    platform_.overlay.captureMouse();
    markStrokeDirty();
}

void application::overlayMouseMove(platform::Point p, bool leftDown) {
    if (textDragActive(*this)) {
        updateTextDrag(*this, p.x, p.y);
        return;
    }
    if (!current || !leftDown) return;
    auto q = relativeTo(*current, p);
    auto& pts = current->Points;
    const auto& last = pts.back();
    if (std::hypot(q.X - last.X, q.Y - last.Y) < 0.6) return;
    if (current->Tool == ink::Tool::Arrow && pts.size() >= 2)
        pts[1] = q;
    else
        pts.push_back(q);
    markStrokeDirty();
    betaProgressStroke(*this);
}

void application::overlayMouseUp(platform::Point p) {
    if (textDragActive(*this)) {
        finishTextDrag(*this, false);
        return;
    }
    if (!current) return;
    current->Points.push_back(relativeTo(*current, p));
    ink::Stroke done = std::move(*current);
    current.reset();
    if (!betaCommitStroke(*this, done)) drawing.Add(std::move(done));
    markDirty();
    render();
    platform_.overlay.releaseMouse();
}

void application::overlayCaptureLost() {
    if (textDragActive(*this)) {
        finishTextDrag(*this, true);
        return;
    }
    dropCurrent();
}

void application::overlayWheel(platform::Point p, int delta, bool horizontal) {
    forwardWheel(*this, p.x + left, p.y + top, delta, horizontal);
}

void application::dropCurrent() {
    if (current) {
        current.reset();
        markDirty();
    }
}

// ---- size and rendering ----

Result<void> application::resize() {
    dropCurrent();
    platform_.overlay.releaseMouse();
    Rect screen = platform_.screens.virtualScreen();
    std::int64_t w = screen.width(), h = screen.height();
    if (w <= 0 || h <= 0 || w * h > 100000000) {
        char text[96];
        std::snprintf(text, sizeof text, "dimensioni schermo non supportate: %lld × %lld", static_cast<long long>(w),
                      static_cast<long long>(h));
        return failure(text);
    }
    freeBitmap();
    try {
        bits.assign(static_cast<std::size_t>(w * h), 0);
    } catch (const std::bad_alloc&) {
        return failure("memoria grafica non disponibile");
    }
    left = screen.left;
    top = screen.top;
    drawing.Resize(static_cast<int>(w), static_cast<int>(h));
    platform_.overlay.setGeometry(screen);
    markDirty();
    render();
    platform_.overlay.show();
    return {};
}

void application::freeBitmap() {
    bits.clear();
    bits.shrink_to_fit();
}

void application::markDirty() {
    dirty = true;
    fullRender_ = true;
}

void application::markStrokeDirty() { dirty = true; }

bool application::drawingModeFill() const {
    return mode != ink::Tool::Mouse && !note.visible && !beta.participating;
}

Rect application::currentArea() const {
    if (!current || current->Points.empty()) return {};
    auto b = ink::inkBounds(std::span<const ink::Stroke>(&*current, 1));
    if (!std::isfinite(b.minX) || !std::isfinite(b.maxX) || !std::isfinite(b.minY) || !std::isfinite(b.maxY))
        return {};
    double dx = 0, dy = 0;
    if (current->anchor) {
        dx = current->anchor->offset.X;
        dy = current->anchor->offset.Y;
    }
    // Arrow heads reach beyond the line; keep a generous margin for them.
    double pad = 3 + (current->Tool == ink::Tool::Arrow ? 4 * current->Width + 16 : 0);
    auto clampCoord = [](double v) { return static_cast<std::int32_t>(std::clamp(v, -1e9, 1e9)); };
    Rect r{clampCoord(std::floor(b.minX + dx - pad)), clampCoord(std::floor(b.minY + dy - pad)),
           clampCoord(std::ceil(b.maxX + dx + pad)), clampCoord(std::ceil(b.maxY + dy + pad))};
    return r.intersected({0, 0, drawing.Width, drawing.Height});
}

void application::render() {
    if (bits.empty() || drawing.Pixels.size() != bits.size()) return;
    const int w = drawing.Width, h = drawing.Height;
    Rect full{0, 0, w, h};
    Rect area = currentArea();
    // While only the stroke in progress changes, the frame differs from the
    // last one only where that stroke was or is now.
    Rect changed = fullRender_ ? full : area.united(lastCurrentArea_).intersected(full);
    lastCurrentArea_ = area;
    if (!changed.empty()) {
        for (int y = changed.top; y < changed.bottom; ++y) {
            auto row = static_cast<std::size_t>(y) * w;
            std::copy(drawing.Pixels.begin() + row + changed.left, drawing.Pixels.begin() + row + changed.right,
                      bits.begin() + row + changed.left);
        }
        if (current) ink::paintStroke(bits, w, h, *current);
        if (mode != ink::Tool::Mouse && !current && fullRender_) drawing.paintSelection(bits);
        if (drawingModeFill()) {
            for (int y = changed.top; y < changed.bottom; ++y) {
                auto* row = bits.data() + static_cast<std::size_t>(y) * w;
                for (int x = changed.left; x < changed.right; ++x)
                    if (row[x] == 0) row[x] = kNearTransparent;
            }
        }
        if (!platform_.overlay.present(bits, w, h, changed)) {
            mode = ink::Tool::Mouse;
            registerDrawingHotkeys(false);
            makeClickThrough(true);
            platform_.overlay.hide();
            statusText("Disegno non disponibile. Chiudi e riapri Scribolta.");
        }
    }
    dirty = false;
    fullRender_ = false;
}

void application::makeClickThrough(bool on) { platform_.overlay.setClickThrough(on); }

void application::registerDrawingHotkeys(bool on) {
    for (const auto& h : kDrawingHotkeys) platform_.hotkeys.unregisterHotkey(h.id);
    if (!on) return;
    for (const auto& h : kDrawingHotkeys) (void)platform_.hotkeys.registerHotkey(h.id, h.modifiers, h.key);
}

// ---- modes and visibility ----

void application::setMode(ink::Tool tool) {
    if (textDragActive(*this)) finishTextDrag(*this, false);
    finishText(*this, false);
    dropCurrent();
    platform_.overlay.releaseMouse();
    mode = tool;
    if (tool == ink::Tool::Mouse) {
        drawing.selected = 0;
        clearNotebookSelection(*this);
    }
    bool through = tool == ink::Tool::Mouse || note.visible || beta.participating;
    makeClickThrough(through);
    platform_.overlay.setCrossCursor(tool != ink::Tool::Mouse);
    if (beta.panelRunning) betaSetTool(*this, sessionToolName(tool));
    for (int id = 100; id <= 103; ++id)
        platform_.toolbar.setChecked(id, id - 100 == static_cast<int>(tool));
    registerDrawingHotkeys(tool != ink::Tool::Mouse);
    markDirty();
    render();
    raise();
    refreshStatus();
}

void application::raise() {
    platform_.overlay.raise();
    if (visible) platform_.toolbar.raise();
}

void application::show() {
    auto& bar = platform_.toolbar;
    visible = true;
    bar.show();
    Rect r = bar.rect();
    bool onMonitor = false;
    for (const auto& m : platform_.screens.monitors()) onMonitor = onMonitor || m.bounds.intersects(r);
    if (!onMonitor) bar.move({40, 40});
    keepBarVisible();
    raise();
    refreshStatus();
}

void application::hide() {
    if (note.visible) closeNotebook(*this);
    setMode(ink::Tool::Mouse);
    visible = false;
    platform_.toolbar.hide();
    save();
}

void application::setPrivate(bool on) {
    isPrivate = on;
    // X11 has no way to keep one window out of screen captures, so the
    // exclusion is never confirmed and the status tells the user to hide
    // the toolbar instead.
    captureOK = false;
    platform_.toolbar.setChecked(113, on);
    refreshStatus();
    save();
}

void application::statusText(std::string_view text) {
    if (!platform_.toolbar.exists()) return;
    platform_.toolbar.setTitle("Scribolta · " + std::string(text));
}

void application::refreshStatus() {
    repaintBar();
    if (mode != ink::Tool::Mouse)
        statusText("Disegna tenendo premuto il mouse · Esc torna al mouse");
    else if (isPrivate && captureOK)
        statusText("Ctrl+Alt+G: barra · esclusione cattura attiva");
    else if (isPrivate)
        statusText("Ctrl+Alt+G: barra · nascondi la barra per condividere");
    else
        statusText("Ctrl+Alt+G: barra · barra visibile nella cattura");
}

// ---- edit commands ----

// Every edit first cancels a text drag; while the notebook is shown the edit
// goes to its page instead of the desktop ink.
bool application::editNotebookInstead(NotebookEdit edit) {
    if (textDragActive(*this)) finishTextDrag(*this, true);
    if (!note.visible) return false;
    notebookEdit(*this, edit);
    return true;
}

void application::clear() {
    if (editNotebookInstead(NotebookEdit::Clear)) return;
    dropCurrent();
    platform_.overlay.releaseMouse();
    if (betaCommand(*this, "clear")) return;
    drawing.selected = 0;
    drawing.Clear();
    markDirty();
    render();
}

void application::undo() {
    if (editNotebookInstead(NotebookEdit::Undo)) return;
    if (current) {
        dropCurrent();
        platform_.overlay.releaseMouse();
    } else {
        platform_.overlay.releaseMouse();
        if (!betaCommand(*this, "undo")) drawing.Undo();
    }
    markDirty();
    render();
}

void application::redo() {
    if (editNotebookInstead(NotebookEdit::Redo)) return;
    dropCurrent();
    platform_.overlay.releaseMouse();
    if (!betaCommand(*this, "redo")) drawing.Redo();
    markDirty();
    render();
}

void application::deleteLast() {
    if (editNotebookInstead(NotebookEdit::DeleteSelection)) return;
    if (current) {
        dropCurrent();
    } else {
        platform_.overlay.releaseMouse();
        if (!betaCommand(*this, "undo")) drawing.DeleteSelection();
    }
    markDirty();
    render();
}

}  // namespace scribolta::shell
