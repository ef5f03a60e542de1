/*
 * Reads the CLIPBOARD selection on a private X connection. Reader connects and creates a hidden
 * input-only window, asks the owner for its TARGETS list, then converts a chosen target into a
 * property on that window and reads it back, following the INCR protocol when data comes in
 * pieces. Every wait for an event goes through nextEvent, which polls the connection's socket
 * until the one deadline set at construction. The two public functions each build one Reader,
 * whose destructor closes the connection on every return path.
 */
#include "platform/qt/XcbSelectionReader.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace scribolta::platform::qt {

namespace {

using Clock = std::chrono::steady_clock;

// Replies and events from xcb are allocated with malloc, so they are released with free rather
// than delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// The error connect reports; the other failures below return a failure with the same text.
Result<void> busy() {
    return failure("Appunti occupati: riprova");
}

class Reader {
  public:
    // The deadline is an absolute time shared by every wait of this reader, so several conversions
    // in a row still end by it.
    Reader(std::size_t maxBytes, Clock::time_point deadline)
        : maxBytes_(maxBytes), deadline_(deadline) {}
    // Closing the connection makes the server discard the window created on it.
    ~Reader() {
        if (c_) xcb_disconnect(c_);
    }

    // Checks xcb_connection_has_error rather than null, because xcb_connect returns a connection
    // object in an error state when it fails.
    Result<void> connect() {
        int screenNumber = 0;
        c_ = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(c_)) return busy();
        auto it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        // Walks to the screen the display names; a screen number past the last screen leaves rem
        // at zero and fails.
        for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
        if (!it.rem) return busy();
        window_ = xcb_generate_id(c_);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // The 1x1 input-only window is never mapped: it only gives the owner a place to write the
        // property, and its PropertyChange mask is what delivers the INCR notifications.
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, it.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
        // atom() interns with only-if-exists off, so these names are created on the server when
        // missing.
        clipboard_ = atom("CLIPBOARD");
        property_ = atom("SCRIBOLTA_SELECTION");
        incr_ = atom("INCR");
        return {};
    }

    // Blocks on the reply without regard to the deadline; a failed request gives XCB_ATOM_NONE.
    xcb_atom_t atom(std::string_view name) {
        Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
            nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // No owner means there is nothing to convert, which callers treat as an empty clipboard rather
    // than an error.
    bool hasOwner() {
        Owned<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
        return reply && reply->owner != XCB_NONE;
    }

    // The target's data, or none when the owner refused to convert it.
    Result<std::optional<std::vector<std::uint8_t>>> convert(xcb_atom_t target) {
        // The answer arrives as a SelectionNotify event on window_, with the data in property_.
        xcb_convert_selection(c_, window_, clipboard_, target, property_, XCB_CURRENT_TIME);
        xcb_flush(c_);
        Owned<xcb_generic_event_t> ev;
        while (true) {
            ev = TRY(nextEvent());
            // The top bit marks events sent by another client, which is how owners deliver
            // SelectionNotify, so it is masked off before comparing.
            if ((ev->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
            auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(ev.get());
            // A notification for another target is skipped; only the answer about this target ends
            // the wait.
            if (notify->target != target) continue;
            // A NONE property is the owner's refusal, not an error, so the caller moves on to its
            // next target.
            if (notify->property == XCB_NONE) return std::nullopt;
            break;
        }
        std::vector<std::uint8_t> data;
        // Reading with delete on also starts an INCR transfer, because the owner waits for the
        // property to be deleted before it sends the first piece.
        xcb_atom_t type = TRY(takeProperty(data));
        if (type != incr_) return data;
        // Large data comes in pieces: each is put into the property, and
        // deleting it asks for the next; an empty piece ends the transfer.
        data.clear();
        while (true) {
            ev = TRY(nextEvent());
            if ((ev->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
            auto* change = reinterpret_cast<xcb_property_notify_event_t*>(ev.get());
            // Only a new value of our property is a piece; the deletion notices that takeProperty
            // itself causes also arrive here and are skipped.
            if (change->atom != property_ || change->state != XCB_PROPERTY_NEW_VALUE) continue;
            std::vector<std::uint8_t> piece;
            (void)TRY(takeProperty(piece));
            // A zero-length piece is the owner's end-of-transfer mark.
            if (piece.empty()) return data;
            data.insert(data.end(), piece.begin(), piece.end());
            // Once over the limit, reading stops without draining the owner. For example, with
            // maxBytes 100 and pieces of 64 bytes there are 128 bytes after the second piece,
            // which are cut to 101.
            if (data.size() > maxBytes_) {
                data.resize(maxBytes_ + 1);
                return data;
            }
        }
    }

    // TARGETS comes back as 32-bit atoms; a refusal gives an empty list rather than an error.
    Result<std::vector<std::string>> targets() {
        std::vector<std::string> names;
        auto list = TRY(convert(atom("TARGETS")));
        if (!list) return names;
        const auto& bytes = *list;
        std::vector<xcb_get_atom_name_cookie_t> cookies;
        // Trailing bytes short of a full atom are ignored. All name requests are sent before any
        // reply is read, so the lookup costs one round trip instead of one per atom.
        for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            xcb_atom_t a;
            // copy_n avoids reading an atom straight from a byte buffer that may not be aligned
            // for it.
            std::copy_n(bytes.data() + i, 4, reinterpret_cast<std::uint8_t*>(&a));
            cookies.push_back(xcb_get_atom_name(c_, a));
        }
        for (auto cookie : cookies) {
            Owned<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c_, cookie, nullptr));
            // A failed lookup drops that atom, so there may be fewer names than atoms.
            if (reply)
                names.emplace_back(
                    xcb_get_atom_name_name(reply.get()),
                    static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
        }
        return names;
    }

  private:
    // Reads and deletes the property; its type.
    Result<xcb_atom_t> takeProperty(std::vector<std::uint8_t>& out) {
        // Asks for one word more than maxBytes allows, so oversized data shows up as bytes_after
        // or as a longer value; the cap keeps the word count within 32 bits. For example, maxBytes
        // of 64 KiB asks for 16385 words.
        const auto words =
            static_cast<std::uint32_t>(std::min<std::size_t>(maxBytes_ / 4 + 1, 0x3fffffff));
        Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c_, xcb_get_property(c_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, words),
            nullptr));
        if (!reply) return failure("Appunti occupati: riprova");
        const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
        out.assign(bytes, bytes + length);
        // More than was asked for: the caller refuses it by its size.
        if (reply->bytes_after) out.resize(maxBytes_ + 1);
        return reply->type;
    }

    // Events already queued are taken before waiting, because poll sees only data still unread on
    // the socket.
    Result<Owned<xcb_generic_event_t>> nextEvent() {
        while (true) {
            if (auto* ev = xcb_poll_for_event(c_)) return Owned<xcb_generic_event_t>(ev);
            if (xcb_connection_has_error(c_)) return failure("Appunti occupati: riprova");
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            // The time left is rounded down to whole milliseconds, so less than one millisecond
            // counts as expired.
            if (left.count() <= 0) return failure("Appunti occupati: riprova");
            // A poll that times out or is interrupted just loops back to recheck the queue and the
            // deadline.
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            (void)::poll(&fd, 1, static_cast<int>(left.count()));
        }
    }

    std::size_t maxBytes_;
    Clock::time_point deadline_;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = XCB_ATOM_NONE, property_ = XCB_ATOM_NONE, incr_ = XCB_ATOM_NONE;
};

}  // namespace

// Targets are tried in the caller's order of preference, not the owner's, and only those listed in
// TARGETS are requested.
Result<std::optional<SelectionData>> readClipboardSelection(std::span<const std::string> targets,
                                                            std::size_t maxBytes,
                                                            std::chrono::milliseconds deadline) {
    Reader reader(maxBytes, Clock::now() + deadline);
    TRY(reader.connect());
    if (!reader.hasOwner()) return std::nullopt;
    const auto offered = TRY(reader.targets());
    for (const auto& target : targets) {
        if (std::ranges::find(offered, target) == offered.end()) continue;
        // A refusal moves on to the next target; an error or a timeout ends the whole read.
        auto data = TRY(reader.convert(reader.atom(target)));
        if (data) return SelectionData{target, std::move(*data)};
    }
    return std::nullopt;
}

// Looks only at the TARGETS list; no image data is transferred.
Result<bool> clipboardOffersImage(std::chrono::milliseconds deadline) {
    // A list of targets is a few atoms; 64 KiB holds thousands.
    Reader reader(64 * 1024, Clock::now() + deadline);
    TRY(reader.connect());
    if (!reader.hasOwner()) return false;
    const auto offered = TRY(reader.targets());
    return std::ranges::any_of(offered, [](const std::string& t) {
        return t.starts_with("image/") || t == "PIXMAP" || t == "BITMAP";
    });
}

}  // namespace scribolta::platform::qt
