/*
 * Builds the case art literally as a reference for the fast builder: it samples the sheet into a W
 * × H grid, floods background in from the border and keeps the largest 4-connected piece of the
 * rest. It then keys the shadow under the lowest strongly coloured pixel in each column's lower
 * half and packs the grid as opaque 0xAARRGGBB, row-major.
 */
#include "ReferenceCaseRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <queue>
#include <utility>
#include <vector>

namespace scribolta::toolbar::reference {

namespace {

struct Rgb {
    int r, g, b;
};

// Light, near-neutral or warm: the paper 247,246,242 passes (r − b = 5, |r − g| = 1).
bool backgroundLike(const Rgb& p) {
    return p.r > 195 && p.g > 188 && p.b > 170 && p.r - p.b < 55 && std::abs(p.r - p.g) < 25;
}

}  // namespace

rasterArt buildCaseRaster(const image::Image& sheet, bool folded, int W, int H) {
    rasterArt art;
    if (W <= 0 || H <= 0) return art;
    const int SW = sheet.width(), SH = sheet.height();
    const Rgb key{1, 0, 1};

    // 1. Sampling.
    std::vector<std::vector<Rgb>> px(H, std::vector<Rgb>(W));
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            // Maps each pixel centre into the design frame of 2048 × 713, open x 260 to 1778 and y
            // 367 to 680, folded x 282 to 1732 and y 35 to 360. It then scales to the real sheet
            // and clamps; open, W 1518 on a 2048 sheet, j 0 samples column 260.
            double sx = folded ? std::floor(SW / 2048.0 * ((j + 0.5) * 1450 / W + 282))
                               : std::floor(SW / 2048.0 * ((j + 0.5) * 1518 / W + 260));
            double sy = folded ? std::floor(SH / 713.0 * ((i + 0.5) * 325 / H + 35))
                               : std::floor(SH / 713.0 * ((i + 0.5) * 313 / H + 367));
            sx = std::max(0.0, std::min(sx, SW - 1.0));
            sy = std::max(0.0, std::min(sy, SH - 1.0));
            auto s = sheet.row(static_cast<int>(sy)).subspan(4 * static_cast<int>(sx), 4);
            Rgb p{s[0], s[1], s[2]};
            // The sheet's own key colour becomes 1,0,2, so later key checks match only pixels
            // keyed here.
            if (p.r == 1 && p.g == 0 && p.b == 1) p.b = 2;
            px[i][j] = p;
        }
    }

    // 2 and 3. The background reached from the border.
    std::vector<std::vector<bool>> marked(H, std::vector<bool>(W, false));
    std::queue<std::pair<int, int>> queue;
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            bool border = i == 0 || i == H - 1 || j == 0 || j == W - 1;
            if (border && backgroundLike(px[i][j]) && !marked[i][j]) {
                marked[i][j] = true;
                queue.push({i, j});
            }
        }
    }
    // Four neighbours only: diagonal contact never joins pixels.
    const int di[] = {0, 0, -1, 1}, dj[] = {-1, 1, 0, 0};
    while (!queue.empty()) {
        auto [i, j] = queue.front();
        queue.pop();
        for (int d = 0; d < 4; ++d) {
            int ni = i + di[d], nj = j + dj[d];
            if (ni < 0 || nj < 0 || ni >= H || nj >= W) continue;
            if (!marked[ni][nj] && backgroundLike(px[ni][nj])) {
                marked[ni][nj] = true;
                queue.push({ni, nj});
            }
        }
    }

    // 4. The largest 4-connected part of the rest.
    std::vector<std::vector<int>> component(H, std::vector<int>(W, -1));
    int count = 0, best = -1, bestSize = 0;
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            if (marked[i][j] || component[i][j] >= 0) continue;
            int size = 0;
            component[i][j] = count;
            queue.push({i, j});
            while (!queue.empty()) {
                auto [ci, cj] = queue.front();
                queue.pop();
                ++size;
                for (int d = 0; d < 4; ++d) {
                    int ni = ci + di[d], nj = cj + dj[d];
                    if (ni < 0 || nj < 0 || ni >= H || nj >= W) continue;
                    if (!marked[ni][nj] && component[ni][nj] < 0) {
                        component[ni][nj] = count;
                        queue.push({ni, nj});
                    }
                }
            }
            // Strict comparison: on a tie the piece found first in row-major order stays.
            if (size > bestSize) {
                best = count;
                bestSize = size;
            }
            ++count;
        }
    }
    // With no piece at all best stays -1 and the whole grid is keyed.
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j)
            if (best < 0 || component[i][j] != best) px[i][j] = key;

    // 5. Shadow trim.
    for (int j = 0; j < W; ++j) {
        // From the bottom up to row H/2 (156 of 313), the first pixel that is not key and has a
        // channel spread over 80 keys everything below it; a column without one is left unchanged.
        for (int i = H - 1; i >= H / 2; --i) {
            const Rgb& p = px[i][j];
            bool isKey = p.r == 1 && p.g == 0 && p.b == 1;
            int spread = std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b});
            if (isKey || spread <= 80) continue;
            for (int k = i + 1; k < H; ++k) px[k][j] = key;
            break;
        }
    }

    art.Width = W;
    art.Height = H;
    for (int i = 0; i < H; ++i)
        for (const Rgb& p : px[i])
            art.Pixels.push_back(0xFF000000u | static_cast<std::uint32_t>(p.r) << 16 |
                                 static_cast<std::uint32_t>(p.g) << 8 |
                                 static_cast<std::uint32_t>(p.b));
    return art;
}

}  // namespace scribolta::toolbar::reference
