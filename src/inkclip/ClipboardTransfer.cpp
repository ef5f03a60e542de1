/*
 * Moves ink between a drawing and the system clipboard. A copy writes the encoded strokes, closed
 * by a zero byte, beside a PNG of them in one clipboard write. A paste asks for the private format
 * first, then plain text. Each block read goes through readClipboardBlock, which bounds its size
 * and then either decodes strokes or checks the text.
 */
#include "inkclip/ClipboardTransfer.h"

#include <array>

#include "base/Utf8.h"
#include "ink/InkClipboard.h"

namespace scribolta::inkclip {

namespace {

Result<Pasted> readText(std::span<const std::uint8_t> block) {
    std::string_view text(reinterpret_cast<const char*>(block.data()), block.size());
    // Other programs may end their text with a zero; it ends the text.
    text = text.substr(0, text.find('\0'));
    if (!utf8::isValid(text)) return failure("Testo negli Appunti non valido");
    // The limit counts UTF-16 units, so 1500 characters outside the Basic Multilingual Plane count
    // as 3000 and fail.
    if (utf8::utf16Length(text) > kMaxPastedText) return failure("Il testo supera 2000 caratteri");
    // An empty text would make a note that cannot be seen.
    if (text.empty()) return failure("Copia prima dei tratti Scribolta o un testo");
    return std::string(text);
}

}  // namespace

Result<void> writeInkClipboard(platform::Clipboard& clipboard,
                               std::span<const ink::Stroke> strokes) {
    // Both blocks are made before the clipboard is touched, so a failure of either returns through
    // TRY with nothing written.
    Bytes data = TRY(ink::encodeInkClipboard(strokes));
    Bytes png = TRY(ink::inkClipboardPNG(strokes));
    data.push_back(0);
    std::vector<platform::ClipboardItem> items;
    items.push_back({std::string(kClipboardImage), std::move(png)});
    items.push_back({std::string(inkClipboardFormat()), std::move(data)});
    return clipboard.write(std::move(items));
}

Result<Pasted> readInkClipboard(platform::Clipboard& clipboard) {
    const std::array<std::string_view, 2> formats{inkClipboardFormat(), platform::kClipboardText};
    auto block = TRY(clipboard.read(formats));
    if (!block) return failure("Copia prima dei tratti Scribolta o un testo");
    return readClipboardBlock(*block);
}

Result<Pasted> readClipboardBlock(const platform::ClipboardItem& block) {
    if (block.data.empty() || block.data.size() > ink::kInkClipboardMaxBlock)
        return failure("Appunti non validi o troppo grandi");
    // Any format other than the private one is taken as text, once it has passed the size bound
    // above.
    if (block.format != inkClipboardFormat()) return readText(block.data);
    return ink::decodeInkClipboard(block.data);
}

}  // namespace scribolta::inkclip
