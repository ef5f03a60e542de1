/*
 * Joins separately encoded baseline JPEG bands into one picture. layoutOf walks one band's marker
 * segments to find its frame header, scan header and entropy-coded data. joinJpegBands checks that
 * every band's headers equal the first band's once the heights are zeroed. It then writes the
 * first band's headers with the full height and a DRI segment before the scan header, and appends
 * each band's entropy data, with an RSTn marker before every band but the first, ending with EOI.
 */
#include "image/JpegBands.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace scribolta::image {

namespace {

// Byte offsets into one band, filled by layoutOf.
struct Layout {
    std::size_t sof = 0;   // the frame header's marker
    std::size_t sos = 0;   // the scan header's marker
    std::size_t scan = 0;  // the first byte of entropy-coded data
    std::size_t end = 0;   // the end-of-image marker
};

// Finds the frame and scan headers of a JPEG as our encoder writes it: one
// baseline frame, one scan, no restart markers.
std::optional<Layout> layoutOf(const std::vector<std::uint8_t>& jpeg) {
    const std::size_t n = jpeg.size();
    // The data must open with SOI and close with EOI, so the entropy data can end at n - 2 without
    // being scanned.
    if (n < 4 || jpeg[0] != 0xff || jpeg[1] != 0xd8 || jpeg[n - 2] != 0xff || jpeg[n - 1] != 0xd9)
        return std::nullopt;
    Layout layout;
    for (std::size_t at = 2; at + 4 <= n;) {
        if (jpeg[at] != 0xff) return std::nullopt;
        const std::uint8_t marker = jpeg[at + 1];
        // The big-endian length counts its own two bytes but not the marker, so the next marker
        // sits at at + 2 + length.
        const std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
        if (length < 2 || at + 2 + length > n) return std::nullopt;
        // Only SOF0 is accepted; the other C1–CF frame markers (apart from C4, C8 and CC) are
        // other coding processes, and DD is a DRI that would clash with the one added on joining.
        if (marker == 0xc0) {
            // The height is read and written at sof + 5 and sof + 6, so the segment must reach
            // that far.
            if (length < 8) return std::nullopt;
            layout.sof = at;
        } else if (marker == 0xdd || (marker >= 0xc1 && marker <= 0xcf && marker != 0xc4 &&
                                      marker != 0xc8 && marker != 0xcc)) {
            return std::nullopt;  // restarts already, or not baseline
        } else if (marker == 0xda) {
            // A scan header before any frame header is refused; 0 can mean "not found" because
            // offset 0 holds SOI.
            if (layout.sof == 0) return std::nullopt;
            layout.sos = at;
            layout.scan = at + 2 + length;
            // Everything after the scan header up to EOI is taken as entropy data, which holds for
            // the single scan of these bands.
            layout.end = n - 2;
            return layout;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

// Offset 5 skips the marker (2), the length (2) and the sample precision (1).
void putHeight(std::uint8_t* sof, int height) {
    sof[5] = static_cast<std::uint8_t>(height >> 8);
    sof[6] = static_cast<std::uint8_t>(height);
}

}  // namespace

Result<std::vector<std::uint8_t>> joinJpegBands(std::span<const std::vector<std::uint8_t>> bands,
                                                int height, int mcusPerBand) {
    // The height and the restart interval are both 16-bit fields.
    if (bands.empty() || height < 1 || height > 0xffff || mcusPerBand < 1 || mcusPerBand > 0xffff)
        return failure("bande JPEG non valide");
    std::vector<Layout> layouts;
    for (const auto& band : bands) {
        auto layout = layoutOf(band);
        if (!layout) return failure("bande JPEG non valide");
        layouts.push_back(*layout);
    }

    // Every band must carry the first band's headers byte for byte, apart
    // from its own height.
    const auto& first = bands.front();
    const Layout& head = layouts.front();
    std::vector<std::uint8_t> header(first.begin(), first.begin() + head.scan);
    // Zeroed so that a last band with fewer rows still compares equal to the others.
    putHeight(header.data() + head.sof, 0);
    for (std::size_t i = 1; i < bands.size(); ++i) {
        // With equal offsets the prefix below can be cut from band i at head.scan.
        if (layouts[i].scan != head.scan || layouts[i].sof != head.sof)
            return failure("bande JPEG non valide");
        std::vector<std::uint8_t> other(bands[i].begin(), bands[i].begin() + head.scan);
        putHeight(other.data() + head.sof, 0);
        if (other != header) return failure("bande JPEG non valide");
    }

    // Headers, 6 bytes of DRI, 2 of EOI, and per band its entropy data plus 2 for an RSTn.
    std::size_t total = head.scan + 6 + 2;
    for (std::size_t i = 0; i < bands.size(); ++i) total += layouts[i].end - layouts[i].scan + 2;
    std::vector<std::uint8_t> out;
    out.reserve(total);
    out.insert(out.end(), first.begin(), first.begin() + head.sos);
    // The output's frame header carries the full picture height.
    putHeight(out.data() + head.sof, height);
    // DRI: marker, length 4, then the interval in MCUs; 300 MCUs give bytes 0x01, 0x2C.
    const std::uint8_t restart[] = {0xff,
                                    0xdd,
                                    0x00,
                                    0x04,
                                    static_cast<std::uint8_t>(mcusPerBand >> 8),
                                    static_cast<std::uint8_t>(mcusPerBand)};
    out.insert(out.end(), restart, restart + sizeof restart);
    // Next, the first band's scan header.
    out.insert(out.end(), first.begin() + head.sos, first.begin() + head.scan);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (i > 0) {
            out.push_back(0xff);
            // Restart markers cycle through D0–D7: band 1 gets D0, band 8 gets D7, band 9 gets D0
            // again.
            out.push_back(static_cast<std::uint8_t>(0xd0 + (i - 1) % 8));
        }
        out.insert(out.end(), bands[i].begin() + layouts[i].scan,
                   bands[i].begin() + layouts[i].end);
    }
    out.push_back(0xff);
    out.push_back(0xd9);
    return out;
}

}  // namespace scribolta::image
