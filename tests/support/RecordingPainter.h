#pragma once
// A Painter that records what the toolbar's looks paint.

#include <string>
#include <utility>
#include <vector>

#include "platform/Painter.h"

namespace scribolta::testing {

struct RecordingPainter : platform::Painter {
    struct Fill {
        platform::Rect r;
        platform::Rgb c;
    };
    struct RoundFill {
        platform::Rect r;
        int corner;
        platform::Rgb fill;
    };
    struct Outline {
        platform::Rect r;
        int corner;
        platform::Rgb c;
        int pen;
    };
    struct Circle {
        platform::Point center;
        int radius;
        bool filled;
        platform::Rgb c;
    };
    struct Image {
        platform::Rect dest;
        std::vector<std::uint32_t> pixels;
    };
    std::vector<Fill> fills;
    std::vector<RoundFill> roundFills;
    std::vector<Outline> outlines;
    std::vector<std::pair<std::string, platform::Rgb>> texts;
    std::vector<platform::Rgb> lineColors;
    std::vector<std::pair<int, bool>> circles;  // radius, filled
    std::vector<Circle> circleDetails;
    std::vector<Image> imageCalls;
    int icons = 0, images = 0, focus = 0;

    void fillRect(const platform::Rect& r, platform::Rgb c) override { fills.push_back({r, c}); }
    void fillRoundRect(const platform::Rect& r, int corner, platform::Rgb fill,
                       platform::Rgb) override {
        roundFills.push_back({r, corner, fill});
    }
    void roundRectOutline(const platform::Rect& r, int corner, platform::Rgb c, int pen) override {
        outlines.push_back({r, corner, c, pen});
    }
    void circle(platform::Point center, int radius, const platform::Rgb* fill,
                platform::Rgb c) override {
        circles.emplace_back(radius, fill != nullptr);
        circleDetails.push_back({center, radius, fill != nullptr, c});
    }
    void polyline(std::span<const platform::Point>, platform::Rgb c, int) override {
        lineColors.push_back(c);
    }
    void text(const platform::Rect&, std::string_view t, platform::Rgb c, int, Align) override {
        texts.emplace_back(std::string(t), c);
    }
    void image(const platform::Rect& dest, std::span<const std::uint32_t> pixels, int,
               int) override {
        ++images;
        imageCalls.push_back({dest, {pixels.begin(), pixels.end()}});
    }
    void programIcon(const platform::Rect&) override { ++icons; }
    void focusRect(const platform::Rect&) override { ++focus; }
};

}  // namespace scribolta::testing
