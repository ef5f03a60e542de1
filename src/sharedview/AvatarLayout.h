#pragma once
// The participants' strip on the presenter's screen: circles with initials
// in 43-unit cells, and who is under the pointer.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collab/Records.h"
#include "platform/Geometry.h"

namespace scribolta::sharedview {

// The upper-cased first letters of the first two words.
std::string betaInitials(std::string_view name);

struct AvatarLayout {
    double scale = 1;  // min(dpi / 96, 1.5)
    int columns = 1, rows = 1;

    static AvatarLayout of(std::size_t members, int dpi);
    // The strip's size in pixels.
    int width() const;
    int height() const;
    // Member i's circle inside the strip.
    platform::Rect circle(std::size_t i) const;
    // The member whose cell holds the point (strip pixels), gaps included.
    std::optional<std::size_t> memberAt(double x, double y, std::size_t members) const;
};

// The strip's place: 14 pixels right of the monitor's left edge, its bottom
// 78 pixels above the monitor's bottom.
platform::Rect stripRect(const AvatarLayout& layout, const platform::Rect& region);

// "Name · email" of a member.
std::string memberHoverText(const collab::Member& m);
// "Author\nemail · HH:MM", the creation time in local time.
std::string markHoverText(const collab::Mark& m);

}  // namespace scribolta::sharedview
