#include "platform/fake/FakePlatform.h"

#include <algorithm>

#include "base/Utf8.h"

namespace scribolta::platform::fake {

void FakeUiLoop::post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
}

int FakeUiLoop::startTimer(std::chrono::milliseconds period) {
    int id = nextTimer_++;
    timers[id] = period;
    return id;
}

void FakeUiLoop::stopTimer(int timerId) {
    timers.erase(timerId);
}

// Swapping the queue out under the lock means jobs posted while this batch runs wait for the next
// call, and post from another thread never waits on a running job; the count is of this batch
// only.
int FakeUiLoop::runPending() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(jobs_);
    }
    for (auto& job : batch) job();
    return static_cast<int>(batch.size());
}

// Stops on quit or on the first empty batch; a job that re-posts itself keeps it going, and timers
// never fire here.
int FakeUiLoop::run() {
    while (!quit_ && runPending() > 0) {
    }
    return code_;
}

void FakeUiLoop::quit(int code) {
    quit_ = true;
    code_ = code;
}

FakeScreens::FakeScreens() {
    list.push_back({{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96});
}

// Unites every monitor's bounds; with an empty list the result is a default Rect.
Rect FakeScreens::virtualScreen() {
    Rect r;
    for (const auto& m : list) r = r.united(m.bounds);
    return r;
}

int FakeScreens::primaryScreenWidth() {
    return list.empty() ? 0 : list.front().bounds.width();
}

Result<void> FakeOverlay::created() const {
    if (!creationError.empty()) return failure(creationError);
    return {};
}

void FakeOverlay::hide() {
    shown = false;
    releaseMouse();
}

// As on a real desktop, ending a capture is reported at once, from inside
// the call that ended it.
void FakeOverlay::releaseMouse() {
    // Returning early when not captured makes hide after a release, or a second release, report
    // the loss only once.
    if (!captured) return;
    captured = false;
    ++captureLossesReported;
    events_().overlayCaptureLost();
}

bool FakeOverlay::present(std::span<const std::uint32_t> pixels, int w, int h,
                          const Rect& changed) {
    if (refusePresent) return false;
    // A new size clears the whole buffer to 0 before copying, so only the changed area holds
    // pixels afterwards.
    if (w != width || h != height) {
        width = w;
        height = h;
        screen.assign(static_cast<std::size_t>(w) * h, 0);
    }
    // Only the clipped area is copied, but the unclipped rectangle is recorded: changed {-10, 0,
    // 50, 20} at w = 100 copies columns 0 to 49 of rows 0 to 19.
    Rect area = changed.intersected({0, 0, w, h});
    for (int y = area.top; y < area.bottom; ++y) {
        auto row = static_cast<std::size_t>(y) * w;
        std::copy(pixels.begin() + row + area.left, pixels.begin() + row + area.right,
                  screen.begin() + row + area.left);
    }
    presented.push_back(changed);
    return true;
}

void FakeToolbar::create(const Rect& r, std::string_view t) {
    exists_ = true;
    windowRect = r;
    windowTitle = t;
}

Result<void> FakeToolbar::created() const {
    if (!creationError.empty()) return failure(creationError);
    return {};
}

void FakeToolbar::move(Point p) {
    int w = windowRect.width(), h = windowRect.height();
    windowRect = {p.x, p.y, p.x + w, p.y + h};
}

void FakeToolbar::resize(int w, int h) {
    windowRect.right = windowRect.left + w;
    windowRect.bottom = windowRect.top + h;
}

void FakeToolbar::addButton(int id, std::string_view label) {
    // Adding an id again replaces that button, and creationOrder then lists the id twice.
    buttons[id] = Button{std::string(label), {}, true, false, {}};
    creationOrder.push_back(id);
}

bool FakeHotkeys::registerHotkey(int id, unsigned modifiers, Key key) {
    if (ownedElsewhere.contains({modifiers, key})) return false;
    registered[id] = {modifiers, key};
    return true;
}

void FakeHotkeys::unregisterHotkey(int id) {
    if (registered.erase(id) == 0) unregisteredUnknown.push_back(id);
}

int FakeShell::popupMenu(const std::vector<MenuItem>& items) {
    menus.push_back(items);
    int choice = nextMenuChoice;
    // The scripted choice is used once; later menus are dismissed unless the test sets another.
    nextMenuChoice = 0;
    return choice;
}

bool FakeShell::openUrl(std::string_view url) {
    opened.emplace_back(url);
    return true;
}

Result<Instance::State> FakeInstance::acquire() {
    if (hub_.lockFails) return failure("accesso negato");
    // The hub has one owner for all FakeInstances sharing it, so even the owner's second acquire
    // returns OtherRunning.
    if (hub_.owner) return State::OtherRunning;
    hub_.owner = FakeInstanceHub::Owner{&events_, &loop_};
    owner_ = true;
    return State::Owner;
}

bool FakeInstance::sendToRunning(std::string_view message) {
    if (!hub_.owner) return false;
    hub_.delivered.emplace_back(message);
    // The owner and the text are copied into the job, so delivery does not depend on the caller's
    // string living on.
    auto owner = *hub_.owner;
    owner.loop->post(
        [owner, text = std::string(message)] { (*owner.events)().instanceMessage(text); });
    return true;
}

void FakeInstance::release() {
    // Only the owner clears the hub, so a non-owner's release leaves the running copy in place.
    if (owner_) hub_.owner.reset();
    owner_ = false;
}

FakePlatform::FakePlatform(FakeInstanceHub& hub)
    : overlay(hub_), instance(hub, hub_, loop), ports_{hub_,       loop,      screens, overlay,
                                                       toolbar,    hotkeys,   shell,   instance,
                                                       textEditor, clipboard, &setup} {}

bool FakeTextEditor::open(const TextEditorForm& f, std::function<void(EditorAnswer)> answered) {
    if (refuseOpen) return false;
    isOpen = true;
    ++opened;
    form = f;
    field.clear();
    answered_ = std::move(answered);
    return true;
}

void FakeTextEditor::close() {
    isOpen = false;
    answered_ = nullptr;
}

void FakeTextEditor::type(std::string_view typed) {
    for (std::size_t i = 0; i < typed.size();) {
        auto c = utf8::decode(typed, i);
        // Counts UTF-16 units: with maxLength 3 and field "ab", a character above 0xFFFF needs 4
        // units and is refused, along with everything typed after it.
        std::size_t units = utf8::utf16Length(field) + (c.codePoint > 0xFFFF ? 2 : 1);
        if (units > static_cast<std::size_t>(form.maxLength)) return;
        field.append(typed.substr(i, c.length));
        i += c.length;
    }
}

void FakeTextEditor::press(EditorAnswer answer) {
    // The callback may close the editor, which drops it: call a copy.
    if (auto answered = answered_) answered(answer);
}

Result<void> FakeClipboard::write(std::vector<ClipboardItem> list) {
    if (busy) return failure("Appunti occupati: riprova");
    items = std::move(list);
    ++writes;
    return {};
}

Result<std::optional<ClipboardItem>> FakeClipboard::read(
    std::span<const std::string_view> formats) {
    if (busy) return failure("Appunti occupati: riprova");
    // Formats are tried in the caller's order, and the first one held wins.
    for (auto format : formats)
        if (const auto* data = find(format)) return ClipboardItem{std::string(format), *data};
    return std::nullopt;
}

const std::vector<std::uint8_t>* FakeClipboard::find(std::string_view format) const {
    for (const auto& item : items)
        if (item.format == format) return &item.data;
    return nullptr;
}

void FakeToolbar::setKeyShape(std::span<const std::uint32_t> pixels, int w, int h) {
    // Each shape call clears the other shape, so only the latest one holds.
    roundCorner = 0;
    keyShape.assign(pixels.begin(), pixels.end());
    keyShapeWidth = w;
    keyShapeHeight = h;
}

}  // namespace scribolta::platform::fake
