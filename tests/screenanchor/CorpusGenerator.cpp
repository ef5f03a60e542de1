/*
 * Builds the synthetic corpus for the screen-anchor tests from seeds alone, so every run sees the
 * same screens and cases. makeScreen draws a 1500 x 1500 canvas and places the reference frame at
 * (350, 450); referenceFrame cuts the 800 x 520 frame there, and frameOf cuts each case's frame
 * shifted against its move, painting and excluding any window. makeCases yields 660 cases: 300
 * vertical, 100 horizontal, 100 diagonal, 100 under a window and 60 scrolled out. findable
 * predicts from the anchor's patch places alone whether a case's displacement should be
 * recoverable.
 */
#include "screenanchor/CorpusGenerator.h"

#include <algorithm>
#include <random>

namespace scribolta::screenanchor::corpus {

std::string_view nameOf(Motion motion) {
    switch (motion) {
        case Motion::Vertical:
            return "vertical";
        case Motion::Horizontal:
            return "horizontal";
        case Motion::Diagonal:
            return "diagonal";
        case Motion::CoveredByWindow:
            return "covered by a window";
        case Motion::ScrolledOut:
            return "scrolled out";
    }
    // Reached only for a value outside the five enumerators.
    return "";
}

Screen makeScreen(synthetic::Content content, std::uint32_t seed) {
    return {synthetic::makeCanvas(content, seed, 1500, 1500), {350, 450}};
}

Frame referenceFrame(const Screen& screen) {
    return synthetic::frameView(screen.canvas, screen.origin.x, screen.origin.y, frameW, frameH);
}

Frame frameOf(const Screen& screen, const Case& c) {
    // Content moved by (dx, dy) is seen from the origin minus the move: a move of (0, 37) views
    // the canvas from (350, 413).
    Frame f = synthetic::frameView(screen.canvas, screen.origin.x - c.move.x,
                                   screen.origin.y - c.move.y, frameW, frameH);
    if (c.window) {
        synthetic::paintWindow(f, *c.window, static_cast<std::uint32_t>(c.window->MinX));
        // Marks the painted window invalid so the matcher leaves its pixels out of every
        // comparison.
        f.Exclude(*c.window);
    }
    return f;
}

std::vector<Case> makeCases(std::uint32_t seed) {
    std::mt19937 rng(seed);
    const auto between = [&](std::int64_t low, std::int64_t high) {
        // Inclusive range by modulo: between(5, 150) is 5 + rng() % 146, giving 5 to 150.
        return low + static_cast<std::int64_t>(rng() % static_cast<std::uint32_t>(high - low + 1));
    };
    const auto eitherSign = [&](std::int64_t v) { return rng() % 2 == 0 ? v : -v; };

    std::vector<Case> cases;
    // Every distance from 1 to 300: odd ones downwards, even ones upwards.
    for (std::int64_t d = 1; d <= 300; ++d) {
        cases.push_back({Motion::Vertical, {0, d % 2 == 1 ? d : -d}, {}});
    }
    // Distances 1, 4, 7, ... 298, alternating between odd (rightwards) and even (leftwards).
    for (std::int64_t d = 1; d <= 300; d += 3) {
        cases.push_back({Motion::Horizontal, {d % 2 == 1 ? d : -d, 0}, {}});
    }
    for (int i = 0; i < 100; ++i) {
        cases.push_back(
            {Motion::Diagonal, {eitherSign(between(5, 150)), eitherSign(between(5, 150))}, {}});
    }
    // A window of 240 x 170 crossing the frame while the content scrolls.
    for (int i = 0; i < 100; ++i) {
        // The window's left edge walks from -120 to 771 in steps of 9, so it enters, crosses and
        // leaves the 800-wide frame; its top cycles through 40 to 419.
        const std::int64_t x = -120 + i * 9;
        const std::int64_t y = 40 + (i * 37) % 380;
        // Every third window case has no scroll, so only the window changes between reference and
        // frame.
        const Point move = i % 3 == 0 ? Point{0, 0} : Point{0, eitherSign(between(1, 150))};
        cases.push_back({Motion::CoveredByWindow, move, Rect{x, y, x + 240, y + 170}});
    }
    for (int i = 0; i < 60; ++i) {
        Point move;
        switch (i % 3) {
            case 0:
                move = {0, eitherSign(between(420, 700))};
                break;
            case 1:
                move = {eitherSign(between(560, 900)), 0};
                break;
            default:
                move = {eitherSign(between(300, 700)), eitherSign(between(300, 600))};
                break;
        }
        cases.push_back({Motion::ScrolledOut, move, {}});
    }
    return cases;
}

bool findable(const Anchor& anchor, const Case& c) {
    int whole = 0;
    for (const patch& p : anchor.patches()) {
        const std::int64_t x = p.x + c.move.x;
        const std::int64_t y = p.y + c.move.y;
        // Patches are 28 x 20; one that is not wholly inside the moved frame does not count at
        // all.
        if (x < 0 || y < 0 || x + 28 > frameW || y + 20 > frameH) continue;
        if (c.window) {
            const std::int64_t coveredW = std::max<std::int64_t>(
                0, std::min(x + 28, c.window->MaxX) - std::max(x, c.window->MinX));
            const std::int64_t coveredH = std::max<std::int64_t>(
                0, std::min(y + 20, c.window->MaxY) - std::max(y, c.window->MinY));
            // A placement needs 80 % of its pixels, and most of its probes.
            if (5 * coveredW * coveredH > 28 * 20) continue;
        }
        ++whole;
    }
    // At least two counted patches are needed, matching the matcher's need for patches that
    // confirm one another.
    return whole >= 2;
}

}  // namespace scribolta::screenanchor::corpus
