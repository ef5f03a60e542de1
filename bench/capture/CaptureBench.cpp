// capture.shm: reading a 3840 × 2160 screen through MIT-SHM against a plain
// xcb_get_image. capture.png4k: encoding that capture as the screen save
// does (raster to RGBA, then PNG) against a bare libpng encode of the same
// RGBA. The screen is a private Xvfb that the benchmark starts, showing a
// picture that compresses like a real desktop.
#include <benchmark/benchmark.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ScreenshotLike.h"
#include "capture/Screenshot.h"
#include "platform/qt/XcbScreenGrab.h"

namespace {

using namespace scribolta;
using platform::Rect;

// Compares two ways to read a 4K X screen and two ways to encode it as PNG, all against one
// private Xvfb. screen() starts that server once, paints a desktop-like picture on its root window
// and keeps a first capture taken with xcb_get_image. Every benchmark first checks through ready()
// that this setup worked, and skips with an error if it did not. The MIT-SHM benchmark compares
// its last capture with the kept one, and both PNG benchmarks encode the kept pixels.
constexpr int W = 3840, H = 2160;

struct Screen {
    Screen() {
        // Tries display numbers 171 to 199 in turn, stopping at the first one where start()
        // connects. If none does, c stays null and the constructor returns before painting.
        for (int n = 171; n < 200 && !c; ++n) start(n);
        if (!c) return;
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        paint();
        // This first capture, taken by the reference path, is the picture both PNG benchmarks
        // encode and the one the MIT-SHM result must match.
        auto shot = platform::qt::grabWithGetImage(c, root, {0, 0, W, H});
        if (shot) pixels = std::move(shot->pixels);
    }
    ~Screen() {
        if (c) xcb_disconnect(c);
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
    }

    void start(int display) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
        struct stat st {};
        // An existing socket file means a server already owns that display number, so it is
        // skipped.
        if (::stat(socket.c_str(), &st) == 0) return;  // taken
        const std::string name = ":" + std::to_string(display);
        pid_t pid = ::fork();
        // In the child, exec replaces the process with Xvfb on that display. If exec fails, the
        // child leaves with 127 through _exit, which runs no atexit handlers or static
        // destructors.
        if (pid == 0) {
            ::execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "3840x2160x24", "-nolisten",
                     "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid < 0) return;
        // Polls up to 100 times at 50 ms, about five seconds, until the new server accepts a
        // connection; a failed connection object is still disconnected to free it. If the server
        // never answers, the child is terminated and reaped.
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            xcb_connection_t* conn = xcb_connect(name.c_str(), nullptr);
            if (!xcb_connection_has_error(conn)) {
                c = conn;
                server = pid;
                return;
            }
            xcb_disconnect(conn);
        }
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }

    // The desktop-like picture on the root window, in bands that fit one
    // request.
    void paint() {
        const auto image = image::bench::screenshotLike(W, H, 20261215);
        xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, root, 0, nullptr);
        constexpr int band = 128;
        // One band of 128 rows at 4 bytes per pixel: 3840 × 128 × 4 = 1,966,080 bytes per
        // put_image request.
        std::vector<std::uint8_t> bgrx(static_cast<std::size_t>(W) * band * 4);
        for (int y0 = 0; y0 < H; y0 += band) {
            for (int y = 0; y < band; ++y) {
                auto row = image.row(y0 + y);
                for (int x = 0; x < W; ++x) {
                    std::uint8_t* p = &bgrx[(static_cast<std::size_t>(y) * W + x) * 4];
                    // Bytes 0, 1 and 2 of each source pixel are stored as 2, 1 and 0, with a zero
                    // fourth byte, giving the bgrx layout sent at depth 24.
                    p[0] = row[x * 4 + 2];
                    p[1] = row[x * 4 + 1];
                    p[2] = row[x * 4];
                    p[3] = 0;
                }
            }
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, gc, W, band, 0,
                          static_cast<std::int16_t>(y0), 0, 24,
                          static_cast<std::uint32_t>(bgrx.size()), bgrx.data());
        }
        xcb_free_gc(c, gc);
        // A request with a reply makes the client wait until the server has handled every earlier
        // request. The painting is therefore complete before the first capture, and the reply
        // itself is only freed.
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    pid_t server = -1;
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    std::vector<std::uint32_t> pixels;  // the screen as first read
};

Screen& screen() {
    static Screen s;
    return s;
}

bool ready(benchmark::State& state) {
    // Needs both a connection and a full first capture of 3840 × 2160 = 8,294,400 pixels.
    if (screen().c && screen().pixels.size() == static_cast<std::size_t>(W) * H) return true;
    state.SkipWithError("no private X server (Xvfb) could be started");
    return false;
}

void shmOurs(benchmark::State& state) {
    if (!ready(state)) return;
    // The grabber is set up outside the timed loop, so only grab() is measured.
    platform::qt::ShmGrabber shm(screen().c, screen().root);
    if (!shm.usable()) {
        state.SkipWithError("the X server offers no MIT-SHM");
        return;
    }
    std::optional<Result<platform::ScreenPixels>> shot;
    for (auto _ : state) {
        shot = shm.grab({0, 0, W, H});
        if (!shot || !*shot) {
            state.SkipWithError("MIT-SHM capture failed");
            return;
        }
        benchmark::DoNotOptimize(shot);
    }
    // Only the last capture is compared, after timing, with the first xcb_get_image capture.
    if ((*shot)->pixels != screen().pixels) state.SkipWithError("the capture differs");
}

void shmRef(benchmark::State& state) {
    if (!ready(state)) return;
    for (auto _ : state) {
        auto shot = platform::qt::grabWithGetImage(screen().c, screen().root, {0, 0, W, H});
        if (!shot) state.SkipWithError(shot.error().text().c_str());
        benchmark::DoNotOptimize(shot);
    }
}

// The libpng write callback: it appends each chunk of encoded bytes to the vector registered as
// the io pointer through png_set_write_fn.
void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing with a destructor in this frame: libpng may leave it by longjmp.
bool writeWithLibpng(png_structp png, png_infop info, png_bytepp rows) {
    // setjmp returns nonzero when libpng reports an error by longjmp back to this point, and that
    // becomes false.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, W, H, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

void pngOurs(benchmark::State& state) {
    if (!ready(state)) return;
    for (auto _ : state) {
        Bytes png;
        // Times the whole save path from raw pixels, the RGBA conversion included.
        if (auto r = capture::encodeScreenshotPNG(png, screen().pixels, W, H); !r)
            state.SkipWithError(r.error().text().c_str());
        benchmark::DoNotOptimize(png);
    }
}

void pngRef(benchmark::State& state) {
    if (!ready(state)) return;
    // The reference converts to RGBA once, outside timing, so only libpng's encode of the same
    // rows is measured. rows points into image, which lives for the whole loop.
    auto image = capture::screenshotImage(screen().pixels, W, H);
    std::vector<png_bytep> rows;
    for (int y = 0; y < H; ++y) rows.push_back(const_cast<png_bytep>(image->row(y).data()));
    for (auto _ : state) {
        std::vector<std::uint8_t> out;
        // Write and info structs are created and destroyed in every iteration, with libpng's
        // default compression and filter settings.
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(png, &out, appendToVector, nullptr);
        if (!writeWithLibpng(png, info, rows.data())) state.SkipWithError("libpng failed");
        png_destroy_write_struct(&png, &info);
        benchmark::DoNotOptimize(out);
    }
}

// Runs at static initialization. The names pair ours and ref for each figure, which the shared
// reporter needs, and these four get no repetitions.
const auto* const registered = [] {
    benchmark::RegisterBenchmark("capture.shm/ours", shmOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("capture.shm/ref", shmRef)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("capture.png4k/ours", pngOurs)->Unit(benchmark::kMillisecond);
    return benchmark::RegisterBenchmark("capture.png4k/ref", pngRef)->Unit(benchmark::kMillisecond);
}();

}  // namespace
