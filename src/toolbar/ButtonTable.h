#pragma once
// The toolbar's buttons: command ids, labels in creation order, tooltips.

#include <span>
#include <string_view>

#include "toolbar/CommandId.h"

namespace scribolta::toolbar {

struct ButtonInfo {
    CommandId id;
    std::string_view label;
};

// The 25 tool buttons then the 5 workspace buttons, in creation order.
std::span<const ButtonInfo> toolButtons();
std::span<const ButtonInfo> workspaceButtons();

// The tooltip of a button; "Strumento Scribolta" for an id without one.
std::string_view tooltipText(int id);

}  // namespace scribolta::toolbar
