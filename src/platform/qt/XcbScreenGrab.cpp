#include "platform/qt/XcbScreenGrab.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace scribolta::platform::qt {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

std::unexpected<Error> grabFailed(const std::string& why) {
    return failure("cattura dello schermo non riuscita: " + why);
}

// The screen must use 32 bits per pixel with red, green and blue in the
// low three bytes (depth 24 or 32), in the machine's byte order: the
// desktop's own layout. Every X server on a PC does.
Result<void> checkPixelFormat(xcb_connection_t* c, int depth) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return grabFailed("ordine dei byte dello schermo non supportato");
    if (depth != 24 && depth != 32) return grabFailed("profondità di colore non supportata");
    auto it = xcb_setup_pixmap_formats_iterator(setup);
    for (; it.rem; xcb_format_next(&it))
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32 ? Result<void>{}
                                                 : grabFailed("formato dei pixel non supportato");
    return grabFailed("formato dei pixel non supportato");
}

Result<ScreenPixels> fromRows(xcb_connection_t* c, int depth, const std::uint8_t* data,
                              std::size_t length, const Rect& area) {
    TRY(checkPixelFormat(c, depth));
    ScreenPixels out;
    out.width = area.width();
    out.height = area.height();
    const std::size_t bytes = static_cast<std::size_t>(out.width) * out.height * 4;
    if (length < bytes) return grabFailed("immagine incompleta");
    // One pass: copied straight in, without first clearing the memory.
    const auto* first = reinterpret_cast<const std::uint32_t*>(data);
    out.pixels.assign(first, first + bytes / 4);
    return out;
}

}  // namespace

Result<ScreenPixels> grabWithGetImage(xcb_connection_t* c, xcb_window_t root, const Rect& area) {
    if (!c) return failure("schermo non disponibile");
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(area.left),
                      static_cast<std::int16_t>(area.top), static_cast<std::uint16_t>(area.width()),
                      static_cast<std::uint16_t>(area.height()), ~0u),
        &error));
    if (!reply) {
        std::string why =
            error ? "errore X " + std::to_string(error->error_code) : "nessuna risposta";
        std::free(error);
        return grabFailed(why);
    }
    return fromRows(c, reply->depth, xcb_get_image_data(reply.get()),
                    static_cast<std::size_t>(xcb_get_image_data_length(reply.get())), area);
}

ShmGrabber::~ShmGrabber() {
    release();
}

bool ShmGrabber::usable() {
    if (!offered_) {
        Reply<xcb_shm_query_version_reply_t> v(
            c_ ? xcb_shm_query_version_reply(c_, xcb_shm_query_version(c_), nullptr) : nullptr);
        offered_ = v != nullptr;
    }
    return *offered_ && !broken_;
}

void ShmGrabber::release() {
    if (segment_ && c_) {
        xcb_shm_detach(c_, segment_);
        xcb_flush(c_);
    }
    if (memory_) ::shmdt(memory_);
    segment_ = 0;
    memory_ = nullptr;
    size_ = 0;
}

bool ShmGrabber::ensureSegment(std::size_t bytes) {
    if (memory_ && size_ >= bytes) return true;
    release();
    // Owner-only, and removed at once: it lives only as long as the two
    // attachments, ours and the server's.
    int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* memory = ::shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        ::shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    std::uint32_t segment = xcb_generate_id(c_);
    xcb_generic_error_t* error = xcb_request_check(
        c_, xcb_shm_attach_checked(c_, segment, static_cast<std::uint32_t>(id), 0));
    ::shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        ::shmdt(memory);
        return false;
    }
    segment_ = segment;
    memory_ = memory;
    size_ = bytes;
    return true;
}

std::optional<Result<ScreenPixels>> ShmGrabber::grab(const Rect& area) {
    if (!usable()) return std::nullopt;
    const std::size_t bytes = static_cast<std::size_t>(area.width()) * area.height() * 4;
    if (!ensureSegment(bytes)) {
        broken_ = true;
        return std::nullopt;
    }
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        c_,
        xcb_shm_get_image(
            c_, root_, static_cast<std::int16_t>(area.left), static_cast<std::int16_t>(area.top),
            static_cast<std::uint16_t>(area.width()), static_cast<std::uint16_t>(area.height()),
            ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
        &error));
    if (!reply) {
        std::free(error);
        broken_ = true;
        release();
        return std::nullopt;
    }
    return fromRows(c_, reply->depth, static_cast<const std::uint8_t*>(memory_),
                    std::min<std::size_t>(reply->size, size_), area);
}

}  // namespace scribolta::platform::qt
