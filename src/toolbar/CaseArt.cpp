#include "toolbar/CaseArt.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace scribolta::toolbar {

namespace {

// The sheet's design space, and where each state lies in it.
constexpr double kDesignWidth = 2048, kDesignHeight = 713;
struct Region {
    double x, y, w, h;
};
constexpr Region kOpen{260, 367, 1518, 313};
constexpr Region kClosed{282, 35, 1450, 325};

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

// What a pixel is to the fills: paper (background-like), paper reached
// from the border, or anything else.
enum Kind : std::uint8_t { kOther = 0, kPaper = 1, kBackground = 2 };

void sample(const image::Image& sheet, const Region& region, rasterArt& art,
            std::vector<std::uint8_t>& kind) {
    const int W = art.Width, H = art.Height;
    std::vector<int> columns(static_cast<std::size_t>(W));
    for (int j = 0; j < W; ++j)
        columns[j] = sampleAt(sheet.width(), kDesignWidth, j, region.w, W, region.x);
    for (int i = 0; i < H; ++i) {
        const std::uint8_t* row =
            sheet.row(sampleAt(sheet.height(), kDesignHeight, i, region.h, H, region.y)).data();
        std::uint32_t* out = art.Pixels.data() + static_cast<std::size_t>(i) * W;
        std::uint8_t* k = kind.data() + static_cast<std::size_t>(i) * W;
        for (int j = 0; j < W; ++j) {
            const std::uint8_t* s = row + 4 * columns[j];
            std::uint32_t p =
                0xFF000000u | std::uint32_t{s[0]} << 16 | std::uint32_t{s[1]} << 8 | s[2];
            // A picture pixel of exactly the key colour must not become a hole.
            out[j] = p == kKeyPixel ? kKeyPixel + 1 : p;
            k[j] = backgroundLike(s[0], s[1], s[2]) ? kPaper : kOther;
        }
    }
}

// Both fills work on runs: the maximal stretches of a row whose pixels
// belong to a class. Runs of neighbouring rows touch (4-connected) where
// their columns overlap. A union-find over the runs, whose root is always
// the set's first run in row-major order, gives the connected parts
// without visiting pixels one by one.
struct Run {
    int row, begin, end;  // columns [begin, end)
};

// The first column from j on whose kind is (or, with `equal` false, is
// not) v, or W; eight pixels at a time, since runs are long.
int findKind(const std::uint8_t* k, int j, int W, std::uint8_t v, bool equal) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    const std::uint64_t pattern = kOnes * v;
    for (; j + 8 <= W; j += 8) {
        std::uint64_t word;
        std::memcpy(&word, k + j, 8);
        std::uint64_t x = word ^ pattern;  // zero bytes where the kind is v
        std::uint64_t hits = equal ? (x - kOnes) & ~x & kHighs : x;
        // Bytes are in memory order in a little-endian word, so the lowest
        // marked byte is the first column; the zero-byte test can mark
        // bytes past the first zero, never before it.
        if (hits) return j + std::countr_zero(hits) / 8;
    }
    for (; j < W; ++j)
        if ((k[j] == v) == equal) return j;
    return W;
}

class RunSets {
  public:
    // The runs of the pixels whose kind is (or, with `except`, is not)
    // `kind`, joined where they touch.
    void build(const std::vector<std::uint8_t>& kinds, int W, int H, std::uint8_t kind,
               bool except) {
        runs_.clear();
        parent_.clear();
        std::size_t previousBegin = 0, previousEnd = 0;
        for (int i = 0; i < H; ++i) {
            const std::uint8_t* k = kinds.data() + static_cast<std::size_t>(i) * W;
            std::size_t rowBegin = runs_.size();
            for (int j = findKind(k, 0, W, kind, !except); j < W;) {
                int end = findKind(k, j, W, kind, except);
                parent_.push_back(static_cast<int>(runs_.size()));
                runs_.push_back({i, j, end});
                j = findKind(k, end, W, kind, !except);
            }
            // Join with the previous row's runs that overlap, walking both
            // rows once.
            std::size_t a = previousBegin, c = rowBegin;
            while (a < previousEnd && c < runs_.size()) {
                const Run &up = runs_[a], &down = runs_[c];
                if (up.begin < down.end && down.begin < up.end)
                    join(static_cast<int>(a), static_cast<int>(c));
                if (up.end < down.end)
                    ++a;
                else
                    ++c;
            }
            previousBegin = rowBegin;
            previousEnd = runs_.size();
        }
    }

    int root(int r) {
        while (parent_[r] != r) r = parent_[r] = parent_[parent_[r]];
        return r;
    }
    const std::vector<Run>& runs() const { return runs_; }

  private:
    void join(int a, int b) {
        a = root(a), b = root(b);
        if (a < b)
            parent_[b] = a;
        else if (b < a)
            parent_[a] = b;
    }

    std::vector<Run> runs_;
    std::vector<int> parent_;
};

// Marks the paper reached from the border through 4-connected paper.
void fillBackground(std::vector<std::uint8_t>& kind, int W, int H, RunSets& sets) {
    sets.build(kind, W, H, kPaper, false);
    const auto& runs = sets.runs();
    std::vector<std::uint8_t> border(runs.size(), 0);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const Run& run = runs[r];
        if (run.row == 0 || run.row == H - 1 || run.begin == 0 || run.end == W)
            border[sets.root(static_cast<int>(r))] = 1;
    }
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (!border[sets.root(static_cast<int>(r))]) continue;
        const Run& run = runs[r];
        auto row = kind.begin() + static_cast<std::ptrdiff_t>(run.row) * W;
        std::fill(row + run.begin, row + run.end, kBackground);
    }
}

// Keys out everything but the largest 4-connected part of what is not
// background; the part found first in row-major order wins a tie.
void keepLargestPart(const std::vector<std::uint8_t>& kind, rasterArt& art, RunSets& sets) {
    const int W = art.Width, H = art.Height;
    sets.build(kind, W, H, kBackground, true);
    const auto& runs = sets.runs();
    std::vector<std::size_t> size(runs.size(), 0);
    for (std::size_t r = 0; r < runs.size(); ++r)
        size[sets.root(static_cast<int>(r))] +=
            static_cast<std::size_t>(runs[r].end - runs[r].begin);
    // Roots are their set's first run, so among equal sizes the first root
    // met is the part found first.
    int best = -1;
    for (std::size_t r = 0; r < runs.size(); ++r)
        if (size[r] > 0 && (best < 0 || size[r] > size[best])) best = static_cast<int>(r);
    std::size_t next = 0;
    for (int i = 0; i < H; ++i) {
        std::uint32_t* row = art.Pixels.data() + static_cast<std::size_t>(i) * W;
        int j = 0;
        for (; next < runs.size() && runs[next].row == i; ++next) {
            const Run& run = runs[next];
            std::fill(row + j, row + run.begin, kKeyPixel);  // background before the run
            if (sets.root(static_cast<int>(next)) != best)
                std::fill(row + run.begin, row + run.end, kKeyPixel);
            j = run.end;
        }
        std::fill(row + j, row + W, kKeyPixel);
    }
}

// The grey shadow under the case: in each column, whatever lies below the
// lowest strongly coloured pixel of the lower half goes. Walked row by row
// for all columns at once, which keeps to the raster's memory order.
void trimShadow(rasterArt& art) {
    const int W = art.Width, H = art.Height;
    std::vector<int> stop(static_cast<std::size_t>(W), -1);
    int open = W;
    for (int i = H - 1; i >= H / 2 && open > 0; --i) {
        const std::uint32_t* row = art.Pixels.data() + static_cast<std::size_t>(i) * W;
        for (int j = 0; j < W; ++j) {
            if (stop[j] >= 0) continue;
            std::uint32_t p = row[j];
            if (p != kKeyPixel && spread(p) > 80) stop[j] = i, --open;
        }
    }
    for (int i = H / 2 + 1; i < H; ++i) {
        std::uint32_t* row = art.Pixels.data() + static_cast<std::size_t>(i) * W;
        for (int j = 0; j < W; ++j)
            if (stop[j] >= 0 && i > stop[j]) row[j] = kKeyPixel;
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
    std::vector<std::uint8_t> kind(n);
    sample(sheet, folded ? kClosed : kOpen, art, kind);
    RunSets sets;
    fillBackground(kind, width, height, sets);
    keepLargestPart(kind, art, sets);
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
