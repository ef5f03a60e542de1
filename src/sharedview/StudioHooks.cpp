/*
 * Provides the studio's desktop services: the text that goes with a capture, an image put on the
 * clipboard after validation, and a capture job that the studio runs later. The job calls the
 * scene function each time it runs, so it works with whatever desk and hosted session exist at
 * that moment. Image dimensions are checked from the header before any decoding, and the whole
 * image is decoded before anything is written to the clipboard.
 */
#include "sharedview/StudioHooks.h"

#include "capture/Screenshot.h"
#include "image/ImageHeader.h"
#include "image/Jpeg.h"
#include "image/Png.h"
#include "inkclip/ClipboardTransfer.h"

namespace scribolta::sharedview {

namespace {

// Only the first four bytes of the signature are compared, though at least eight must be present.
bool isPng(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' &&
           bytes[3] == 'G';
}

// Skips empty lines and puts a newline only between lines, so the texts "a" and "b" give "a\nb"
// with no trailing newline.
void appendLine(std::string& out, std::string_view line) {
    if (line.empty()) return;
    if (!out.empty()) out += '\n';
    out += line;
}

}  // namespace

// A presented session's marks are used unless the notebook is shown. Otherwise a null drawing
// yields an empty text.
std::string studioCaptureText(const ink::Drawing* drawing, bool notebookShown,
                              const collab::State* hosted) {
    std::string text;
    if (hosted && !notebookShown) {
        for (const collab::Mark& mark : hosted->Marks)
            if (!mark.Text.empty()) appendLine(text, mark.Author + ": " + mark.Text);
        return text;
    }
    if (!drawing) return text;
    for (const ink::Stroke& stroke : drawing->Strokes)
        if (stroke.Tool == ink::Tool::Text) appendLine(text, stroke.Text);
    return text;
}

Result<void> copyStudioImage(platform::Clipboard& clipboard, std::span<const std::uint8_t> bytes) {
    const bool png = isPng(bytes);
    auto size = png ? image::readPngSize(bytes) : image::readJpegSize(bytes);
    // The product is computed in 64 bits, so large dimensions cannot overflow. For example, 8000
    // by 6000 is 48 million pixels and is refused, as is a header that cannot be read.
    if (!size || std::int64_t{size->width} * size->height > studioImageMaxPixels)
        return failure(std::string(studioImageRefusedText));
    // Decoding checks the whole image before anything reaches the clipboard.
    image::Image decoded = TRY(png ? image::decodePng(bytes) : image::decodeJpeg(bytes));
    // A PNG goes to the clipboard as its original bytes once decoding has accepted it. A JPEG is
    // re-encoded as PNG from the decoded image.
    std::vector<std::uint8_t> data = png ? std::vector<std::uint8_t>(bytes.begin(), bytes.end())
                                         : TRY(image::encodePng(decoded));
    std::vector<platform::ClipboardItem> items;
    items.push_back({std::string(inkclip::kClipboardImage), std::move(data)});
    return clipboard.write(std::move(items));
}

std::function<Result<studio::CaptureShot>()> studioCaptureJob(StudioPorts ports,
                                                              std::function<StudioScene()> scene) {
    return [ports, scene = std::move(scene)]() -> Result<studio::CaptureShot> {
        StudioScene now = scene();
        // The stroke in progress is committed first, so that it appears in the captured ink.
        if (now.desk) now.desk->commitCurrentStroke();
        // The screenshot shows the screen and the ink, not the toolbar.
        const bool toolbarShown = ports.toolbar.shown();
        if (toolbarShown) ports.toolbar.hide();
        ports.grabber.settle();
        auto png = capture::captureDesktopPNG(ports.screens, ports.grabber);
        // The toolbar is shown again before the capture result is checked, so a failed capture
        // still restores it.
        if (toolbarShown) ports.toolbar.show();

        std::optional<collab::State> hosted;
        if (now.hosted) hosted = now.hosted->View();
        const ink::Drawing* drawing = now.desk ? now.desk->overlayDrawing() : nullptr;
        const bool notebook = now.desk && now.desk->notebookShown();
        if (!png) return std::unexpected(png.error());
        return studio::CaptureShot{
            std::string(png->begin(), png->end()),
            studioCaptureText(drawing, notebook, hosted ? &*hosted : nullptr)};
    };
}

}  // namespace scribolta::sharedview
