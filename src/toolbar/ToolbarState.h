#pragma once
// What the toolbar's looks read to lay out and paint the bar: a snapshot of
// the application's fields, so that painting never reaches into the shell.

#include <array>
#include <cstdint>
#include <span>

#include "ink/Stroke.h"
#include "platform/Geometry.h"
#include "toolbar/RasterArt.h"

namespace scribolta::toolbar {

enum class SessionRole { None, Hosting, Participant };

struct ToolbarState {
    double uiScale = 1;
    bool compact = false;
    ink::Tool mode = ink::Tool::Mouse;
    int color = 0;
    std::array<ink::InkColor, 4> colors{};
    double inkSize = 1;
    bool isPrivate = true;
    SessionRole role = SessionRole::None;
    int memberCount = 0;  // members of the shared state while hosting
    std::span<const std::uint32_t> logoPixels;  // 0xFFRRGGBB
    int logoWidth = 0, logoHeight = 0;
    bool notebookShown = false;
    const rasterArt* caseArt = nullptr;  // the pencil case at the toolbar's size
};

}  // namespace scribolta::toolbar
