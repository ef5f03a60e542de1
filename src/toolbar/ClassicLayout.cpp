#include "toolbar/ClassicLayout.h"

#include <algorithm>
#include <vector>

#include "toolbar/Scale.h"

namespace scribolta::toolbar {
namespace {

std::vector<ButtonPlace> openPlaces() {
    std::vector<ButtonPlace> v;
    auto row = [&](std::initializer_list<int> ids, std::initializer_list<int> xs, int y, int w, int h) {
        auto x = xs.begin();
        for (int id : ids) v.push_back({id, *x++, y, w, h});
    };
    row({100, 101, 102, 103, 118, 119}, {162, 198, 234, 270, 306, 342}, 10, 33, 36);
    row({120, 121, 122, 123}, {389, 415, 441, 467}, 10, 24, 36);
    row({110, 115, 111, 117, 113, 147, 148, 116, 112}, {502, 541, 580, 619, 658, 697, 736, 775, 814}, 10, 35, 36);
    row({140, 141, 142, 143, 144}, {162, 198, 234, 270, 306}, 51, 33, 31);
    row({145}, {365}, 51, 30, 31);
    row({146}, {437}, 51, 30, 31);
    row({150, 151}, {490, 529}, 51, 34, 31);
    row({114, 149}, {778, 817}, 51, 34, 31);
    return v;
}

const std::vector<ButtonPlace> kOpen = openPlaces();
const std::vector<ButtonPlace> kFolded = {
    {147, 160, 10, 32, 36}, {116, 198, 10, 32, 36}, {149, 236, 10, 32, 36}, {112, 274, 10, 32, 36}};

}  // namespace

double flatScale(int dpi, int primaryScreenWidth) {
    return std::max(0.6, std::min(dpi / 96.0, (primaryScreenWidth - 24) / 866.0));
}

std::span<const ButtonPlace> flatPlaces(bool compact) { return compact ? kFolded : kOpen; }

platform::Point flatWindowSize(double s, bool compact) {
    return compact ? platform::Point{roundAway(316 * s), roundAway(56 * s)}
                   : platform::Point{roundAway(866 * s), roundAway(92 * s)};
}

platform::Rect scaledPlace(const ButtonPlace& p, double s) {
    int x = roundAway(p.x * s), y = roundAway(p.y * s);
    return {x, y, x + roundAway(p.w * s), y + roundAway(p.h * s)};
}

platform::Point keptVisible(const platform::Rect& bar, const platform::Rect& work) {
    int w = bar.width(), h = bar.height();
    int x = std::min(bar.left, std::max(work.left + 8, work.right - w - 8));
    x = std::max(x, work.left + 8);
    int y = std::min(bar.top, std::max(work.top + 8, work.bottom - h - 8));
    y = std::max(y, work.top + 8);
    return {x, y};
}

}  // namespace scribolta::toolbar
