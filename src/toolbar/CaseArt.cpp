#include "toolbar/CaseArt.h"

#include <algorithm>
#include <cmath>

namespace scribolta::toolbar {

namespace {

// The sheet's design space, and where each state lies in it.
constexpr double kDesignWidth = 2048, kDesignHeight = 713;
struct Region {
    double x, y, w, h;
};
constexpr Region kOpen{260, 367, 1518, 313};
constexpr Region kClosed{282, 35, 1450, 325};

constexpr std::uint8_t kUnseen = 0, kPaper = 1, kBackground = 2;

int spread(std::uint32_t p) {
    int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return std::max({r, g, b}) - std::min({r, g, b});
}

// The sheet column (or row) that output column j of n samples. Kept to the
// one expression, so that every caller rounds the same way.
int sampleAt(int sheetSize, double designSize, int j, double regionSize, int n,
             double regionStart) {
    double v = std::floor(sheetSize / designSize * ((j + 0.5) * regionSize / n + regionStart));
    return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(sheetSize - 1)));
}

void sample(const image::Image& sheet, const Region& region, rasterArt& art) {
    const int W = art.Width, H = art.Height;
    std::vector<int> columns(static_cast<std::size_t>(W));
    for (int j = 0; j < W; ++j)
        columns[j] = sampleAt(sheet.width(), kDesignWidth, j, region.w, W, region.x);
    for (int i = 0; i < H; ++i) {
        const std::uint8_t* row =
            sheet.row(sampleAt(sheet.height(), kDesignHeight, i, region.h, H, region.y)).data();
        std::uint32_t* out = art.Pixels.data() + static_cast<std::size_t>(i) * W;
        for (int j = 0; j < W; ++j) {
            const std::uint8_t* s = row + 4 * columns[j];
            std::uint32_t p =
                0xFF000000u | std::uint32_t{s[0]} << 16 | std::uint32_t{s[1]} << 8 | s[2];
            // A picture pixel of exactly the key colour must not become a hole.
            out[j] = p == kKeyPixel ? kKeyPixel + 1 : p;
        }
    }
}

// Marks the paper reached from the border through 4-connected paper.
void fillBackground(std::vector<std::uint8_t>& state, int W, int H, std::vector<int>& stack) {
    auto seed = [&](int idx) {
        if (state[idx] == kPaper) {
            state[idx] = kBackground;
            stack.push_back(idx);
        }
    };
    for (int j = 0; j < W; ++j) seed(j), seed((H - 1) * W + j);
    for (int i = 0; i < H; ++i) seed(i * W), seed(i * W + W - 1);
    while (!stack.empty()) {
        int idx = stack.back();
        stack.pop_back();
        int x = idx % W;
        if (x > 0) seed(idx - 1);
        if (x + 1 < W) seed(idx + 1);
        if (idx >= W) seed(idx - W);
        if (idx + W < W * H) seed(idx + W);
    }
}

// Labels the 4-connected parts of what is not background, in row-major
// order of their first pixel; returns the label of the largest (the first
// on a tie), or -1 when there is none.
int largestPart(const std::vector<std::uint8_t>& state, int W, int H, std::vector<int>& label,
                std::vector<int>& stack) {
    int best = -1, next = 0;
    std::size_t bestSize = 0;
    const int n = W * H;
    for (int start = 0; start < n; ++start) {
        if (state[start] == kBackground || label[start] >= 0) continue;
        std::size_t size = 0;
        label[start] = next;
        stack.push_back(start);
        auto visit = [&](int idx) {
            if (state[idx] != kBackground && label[idx] < 0) {
                label[idx] = next;
                stack.push_back(idx);
            }
        };
        while (!stack.empty()) {
            int idx = stack.back();
            stack.pop_back();
            ++size;
            int x = idx % W;
            if (x > 0) visit(idx - 1);
            if (x + 1 < W) visit(idx + 1);
            if (idx >= W) visit(idx - W);
            if (idx + W < n) visit(idx + W);
        }
        if (size > bestSize) best = next, bestSize = size;
        ++next;
    }
    return best;
}

// The grey shadow under the case: in each column, whatever lies below the
// lowest strongly coloured pixel of the lower half goes.
void trimShadow(rasterArt& art) {
    const int W = art.Width, H = art.Height;
    for (int j = 0; j < W; ++j) {
        for (int i = H - 1; i >= H / 2; --i) {
            std::uint32_t p = art.Pixels[static_cast<std::size_t>(i) * W + j];
            if (p == kKeyPixel || spread(p) <= 80) continue;
            for (int k = i + 1; k < H; ++k)
                art.Pixels[static_cast<std::size_t>(k) * W + j] = kKeyPixel;
            break;
        }
    }
}

}  // namespace

rasterArt buildCaseRaster(const image::Image& sheet, bool folded, int width, int height) {
    rasterArt art;
    if (width <= 0 || height <= 0 || sheet.empty()) return art;
    art.Width = width;
    art.Height = height;
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    art.Pixels.resize(n);
    sample(sheet, folded ? kClosed : kOpen, art);

    std::vector<std::uint8_t> state(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::uint32_t p = art.Pixels[k];
        state[k] = backgroundLike((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) ? kPaper : kUnseen;
    }
    std::vector<int> stack;
    stack.reserve(n / 4);
    fillBackground(state, width, height, stack);
    std::vector<int> label(n, -1);
    int keep = largestPart(state, width, height, label, stack);
    for (std::size_t k = 0; k < n; ++k)
        if (label[k] != keep || keep < 0) art.Pixels[k] = kKeyPixel;
    trimShadow(art);
    return art;
}

rasterArt cropCaseRaster(const rasterArt& art, int x, int y, int w, int h) {
    rasterArt out;
    if (w <= 0 || h <= 0) return out;
    out.Width = w;
    out.Height = h;
    out.Pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), kKeyPixel);
    for (int i = 0; i < h; ++i) {
        int sy = y + i;
        if (sy < 0 || sy >= art.Height) continue;
        for (int j = 0; j < w; ++j) {
            int sx = x + j;
            if (sx >= 0 && sx < art.Width)
                out.Pixels[static_cast<std::size_t>(i) * w + j] =
                    art.Pixels[static_cast<std::size_t>(sy) * art.Width + sx];
        }
    }
    return out;
}

}  // namespace scribolta::toolbar
