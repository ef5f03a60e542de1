#pragma once
// The toolbar's command ids: each button sends its own, and the toolbar's
// ports identify buttons by them. The values are fixed, since the layouts
// and art tables are keyed by them.

#include <optional>
#include <utility>

#include "ink/Stroke.h"

namespace scribolta::toolbar {

enum class CommandId : int {
    Mouse = 100,
    Chalk = 101,
    Highlighter = 102,
    Arrow = 103,
    Undo = 110,
    Clear = 111,
    Hide = 112,
    Private = 113,
    Help = 114,
    Redo = 115,
    Compact = 116,
    SavePNG = 117,
    Text = 118,
    Notebook = 119,
    Red = 120,
    Yellow = 121,
    Fuchsia = 122,
    Blue = 123,
    Pencil = 140,
    Marker = 141,
    Pen = 142,
    Brush = 143,
    Eraser = 144,
    Thinner = 145,
    Thicker = 146,
    SessionPanel = 147,
    SwitchLook = 148,
    Invite = 149,
    Studio = 150,
    StudioAI = 151,
};

constexpr int idOf(CommandId id) {
    return std::to_underlying(id);
}

// The four colour buttons, in palette order.
constexpr CommandId kColorButtons[] = {CommandId::Red, CommandId::Yellow, CommandId::Fuchsia,
                                       CommandId::Blue};
constexpr CommandId colorButton(int index) {
    return kColorButtons[index];
}
// The palette index of a colour button, or nullopt for any other id.
constexpr std::optional<int> colorIndexOf(int id) {
    if (id >= idOf(CommandId::Red) && id <= idOf(CommandId::Blue)) return id - idOf(CommandId::Red);
    return std::nullopt;
}

// The tool a button selects, or nullopt for buttons that select none.
constexpr std::optional<ink::Tool> toolOfButton(int id) {
    switch (static_cast<CommandId>(id)) {
        case CommandId::Mouse:
            return ink::Tool::Mouse;
        case CommandId::Chalk:
            return ink::Tool::Chalk;
        case CommandId::Highlighter:
            return ink::Tool::Highlighter;
        case CommandId::Arrow:
            return ink::Tool::Arrow;
        case CommandId::Text:
            return ink::Tool::Text;
        case CommandId::Pencil:
            return ink::Tool::Pencil;
        case CommandId::Marker:
            return ink::Tool::Marker;
        case CommandId::Pen:
            return ink::Tool::Pen;
        case CommandId::Brush:
            return ink::Tool::Brush;
        case CommandId::Eraser:
            return ink::Tool::Eraser;
        default:
            return std::nullopt;
    }
}

}  // namespace scribolta::toolbar
