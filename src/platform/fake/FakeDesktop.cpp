/*
 * An in-memory desktop for tracking tests: a list of fake windows whose order is the stacking
 * order, last topmost, answering window queries, screen grabs, wheel forwarding and clipboard
 * changes. grab() builds a picture back to front: the desktop colour, each shown window's frame
 * and scrolled content, the overlay's pixels blended over that, then the toolbar as a pattern on
 * top. forwardWheel() changes a window's scroll, so a later grab shows the moved content. open(),
 * raise() and close() reorder or shrink the same list.
 */
#include "platform/fake/FakeDesktop.h"

#include <algorithm>

#include "platform/fake/FakePlatform.h"

namespace scribolta::platform::fake {

namespace {

constexpr std::uint32_t kDesktopColour = 0xFF305070;
constexpr std::uint32_t kFrameColour = 0xFFD0D4DC;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// Premultiplied source over an opaque destination.
std::uint32_t over(std::uint32_t dst, std::uint32_t src) {
    // Each channel is s + d * (255 - a) / 255, capped at 255: alpha 128 and red 64 over a red of
    // 200 gives 64 + 25400 / 255 = 64 + 99 = 163. Alpha 0 leaves the destination unchanged.
    const std::uint32_t a = src >> 24;
    if (a == 0) return dst;
    auto ch = [&](int shift) {
        const std::uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        return std::min<std::uint32_t>(255, s + d * (255 - a) / 255) << shift;
    };
    return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

}  // namespace

FakeWindow* FakeDesktop::find(WindowId id) {
    for (auto& w : windows)
        if (w.id == id) return &w;
    return nullptr;
}

FakeWindow& FakeDesktop::window(WindowId id) {
    // Expects the id to exist, since find() returns null for an unknown one.
    return *find(id);
}

std::vector<WindowId> FakeDesktop::stackingTopDown() {
    std::vector<WindowId> out;
    // The list's back is the topmost window, so walking it in reverse gives the top-down order.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) out.push_back(it->id);
    return out;
}

std::uint32_t FakeDesktop::windowPID(WindowId w) {
    auto* f = find(w);
    return f ? f->pid : 0;
}

std::string FakeDesktop::windowTitle(WindowId w) {
    auto* f = find(w);
    return f ? f->title : std::string();
}

bool FakeDesktop::shownNormally(WindowId w) {
    auto* f = find(w);
    return f && f->mapped && !f->minimised;
}

std::optional<Rect> FakeDesktop::windowRect(WindowId w) {
    auto* f = find(w);
    if (!f) return std::nullopt;
    return f->frame;
}

std::optional<Rect> FakeDesktop::clientArea(WindowId w) {
    auto* f = find(w);
    if (!f) return std::nullopt;
    return f->client();
}

std::vector<Rect> FakeDesktop::ownControls() {
    std::vector<Rect> out;
    // Only mapped, unminimised windows of kOwnPid count, and the toolbar only while shown.
    for (const auto& w : windows)
        if (w.pid == kOwnPid && w.mapped && !w.minimised) out.push_back(w.frame);
    if (toolbar && toolbar->shown()) out.push_back(toolbar->rect());
    return out;
}

Result<ScreenPixels> FakeDesktop::grab(const Rect& area) {
    ++grabCount;
    if (!failGrabs.empty()) return failure(failGrabs);
    if (area.empty()) return failure("area vuota");
    ScreenPixels shot;
    shot.width = area.width();
    shot.height = area.height();
    shot.pixels.assign(static_cast<std::size_t>(shot.width) * shot.height, kDesktopColour);
    auto put = [&](std::int32_t x, std::int32_t y) -> std::uint32_t* {
        if (!area.contains({x, y})) return nullptr;
        return &shot.pixels[static_cast<std::size_t>(y - area.top) * shot.width + (x - area.left)];
    };
    // Later windows in the list paint over earlier ones. put() cannot return null in these loops,
    // because each loop runs inside a rectangle already intersected with area.
    for (const auto& w : windows) {
        if (!w.mapped || w.minimised) continue;
        const Rect c = w.client();
        const Rect visible = w.frame.intersected(area);
        for (std::int32_t y = visible.top; y < visible.bottom; ++y)
            for (std::int32_t x = visible.left; x < visible.right; ++x)
                *put(x, y) = y < c.top && (x / 7 + y / 5) % 3 == 0 ? 0xFF8890A0  // title lettering
                                                                   : kFrameColour;
        // The client area row by row: the picture where it reaches, else white.
        const Rect inside = c.intersected(area);
        for (std::int32_t y = inside.top; y < inside.bottom; ++y) {
            std::uint32_t* row = put(inside.left, y);
            for (std::int32_t x = inside.left; x < inside.right; ++x) {
                // Columns left of gutter ignore scrollX and scroll vertically by gutterScrollY:
                // with gutter 40 and scrollX 100, client column 50 reads content column 150, while
                // column 10 reads column 10. Anything outside contentW by contentH shows white.
                const bool still = x - c.left < w.gutter;
                const std::int64_t cx = x - c.left + (still ? 0 : w.scrollX);
                const std::int64_t cy = y - c.top + (still ? w.gutterScrollY : w.scrollY);
                *row++ = cx >= 0 && cy >= 0 && cx < w.contentW && cy < w.contentH
                             ? w.content[static_cast<std::size_t>(cy * w.contentW + cx)]
                             : kWhite;
            }
        }
    }
    // The overlay is blended over the windows at overlayOrigin, in screen pixels, only while its
    // screen holds pixels.
    if (overlay && !overlay->screen.empty()) {
        const Rect o{overlayOrigin.left, overlayOrigin.top, overlayOrigin.left + overlay->width,
                     overlayOrigin.top + overlay->height};
        const Rect both = o.intersected(area);
        for (std::int32_t y = both.top; y < both.bottom; ++y)
            for (std::int32_t x = both.left; x < both.right; ++x) {
                std::uint32_t* d = put(x, y);
                *d = over(*d, overlay->pixel(x - o.left, y - o.top));
            }
    }
    if (toolbar && toolbar->shown()) {
        const Rect bar = toolbar->rect().intersected(area);
        for (std::int32_t y = bar.top; y < bar.bottom; ++y)
            for (std::int32_t x = bar.left; x < bar.right; ++x)
                *put(x, y) = (x / 9 + y / 4) % 2 ? 0xFF202020 : 0xFFE0E0E0;
    }
    return shot;
}

void FakeDesktop::forwardWheel(WindowId topLevel, Point screen, int delta, WheelDirection axis) {
    // The forward is recorded even for an unknown window. With a wheelStep of 40, a delta of 120
    // lowers scrollY by 40 and a delta of -240 raises it by 80.
    forwards.push_back({topLevel, screen, delta, axis});
    auto* w = find(topLevel);
    if (!w) return;
    // Away from the user moves the view up the page, as a browser does.
    const std::int64_t by = -static_cast<std::int64_t>(delta) * wheelStep / 120;
    if (axis == WheelDirection::Vertical)
        w->scrollY += by;
    else
        w->scrollX += by;
}

WindowId FakeDesktop::open(FakeWindow w) {
    // Each window gets the next id and goes to the back of the list, on top of the stack.
    w.id = nextId_++;
    windows.push_back(std::move(w));
    return windows.back().id;
}

WindowId FakeDesktop::openPlain(std::uint32_t pid, Rect frame, std::string title) {
    FakeWindow w;
    w.pid = pid;
    w.frame = frame;
    w.title = std::move(title);
    return open(std::move(w));
}

void FakeDesktop::raise(WindowId id) {
    // The window moves to the top and becomes active; an unknown id changes nothing.
    auto it = std::ranges::find_if(windows, [&](const FakeWindow& w) { return w.id == id; });
    if (it == windows.end()) return;
    FakeWindow w = std::move(*it);
    windows.erase(it);
    windows.push_back(std::move(w));
    active = id;
}

void FakeDesktop::close(WindowId id) {
    std::erase_if(windows, [&](const FakeWindow& w) { return w.id == id; });
    if (active == id) active = 0;
}

void FakeDesktop::copyToClipboard(bool image) {
    // Each call bumps the sequence, as a change of owner would, and tells the installed watch, if
    // there is one.
    ++sequence;
    hasImage = image;
    if (events) events->clipboardChanged();
}

}  // namespace scribolta::platform::fake
