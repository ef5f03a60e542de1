#pragma once
// The two small windows of a hosted session on the presenter's screen: the
// strip of participants' avatars and the tooltip that names who is under the
// pointer. Both are called on the UI thread.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Geometry.h"

namespace scribolta::platform {

struct AvatarDisc {
    Rect circle;  // strip pixels
    Rgb fill;
    std::string initials;  // drawn in white, centred
};

class AvatarStrip {
  public:
    virtual ~AvatarStrip() = default;
    virtual bool exists() const = 0;
    // Places the strip topmost without activating it, shows it and paints
    // the discs on its dark background.
    virtual void place(const Rect& screenRect, std::vector<AvatarDisc> discs) = 0;
    virtual void hide() = 0;
    virtual bool shown() const = 0;
    virtual Rect rect() const = 0;  // screen pixels
    // A left-button release on the strip that did not drag it.
    virtual void onClicked(std::function<void()> clicked) = 0;
};

class HoverTip {
  public:
    virtual ~HoverTip() = default;
    virtual bool exists() const = 0;
    // Shows the text (lines split at "\n", at most 320 pixels wide) with its
    // corner at the screen point.
    virtual void show(std::string_view text, Point at) = 0;
    virtual void hide() = 0;
};

}  // namespace scribolta::platform
