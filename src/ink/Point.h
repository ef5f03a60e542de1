#pragma once
// A point of a stroke, in the pixel coordinates of the drawing that holds it.

#include <tuple>

#include "base/JsonFields.h"

namespace scribolta::ink {

struct Point {
    double X = 0;
    double Y = 0;

    bool operator==(const Point&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("X", &Point::X), json::field("Y", &Point::Y)};
    }
};

}  // namespace scribolta::ink
