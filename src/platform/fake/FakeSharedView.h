#pragma once
// The avatars strip and the hover tooltip in memory, for tests.

#include <optional>

#include "platform/SharedViewPorts.h"

namespace scribolta::platform::fake {

class FakeAvatarStrip final : public AvatarStrip {
  public:
    bool exists() const override { return made; }
    void place(const Rect& screenRect, std::vector<AvatarDisc> d) override {
        where = screenRect;
        discs = std::move(d);
        visible = true;
        ++placements;
    }
    void hide() override { visible = false; }
    bool shown() const override { return visible; }
    Rect rect() const override { return where; }
    void onClicked(std::function<void()> c) override { clicked = std::move(c); }

    bool made = true;
    bool visible = false;
    int placements = 0;
    Rect where;
    std::vector<AvatarDisc> discs;
    std::function<void()> clicked;
};

class FakeHoverTip final : public HoverTip {
  public:
    bool exists() const override { return made; }
    void show(std::string_view t, Point at) override {
        text = std::string(t);
        corner = at;
        visible = true;
    }
    void hide() override { visible = false; }

    bool made = true;
    bool visible = false;
    std::string text;
    Point corner;
};

}  // namespace scribolta::platform::fake
