#pragma once
// The ids of the program's hotkeys: the global Ctrl+Alt combinations, held
// for the life of the program, and the drawing keys, held only while a tool
// other than the mouse is selected.

#include <utility>

#include "platform/Ports.h"

namespace scribolta::shell {

enum class HotkeyId : int {
    // Global, with Ctrl+Alt.
    ToggleBar = 1,        // G
    MouseMode = 2,        // M
    ChalkTool = 3,        // 1
    HighlighterTool = 4,  // 2
    ArrowTool = 5,        // 3
    GlobalUndo = 6,       // Z
    GlobalClear = 7,      // C
    GlobalText = 8,       // T
    ToggleNotebook = 9,   // N
    // Drawing keys.
    Escape = 20,
    Undo = 21,
    Redo = 22,
    RedoShift = 23,
    Delete = 24,
    ClearAll = 25,
    Backspace = 26,
    SavePNG = 27,
    TextTool = 28,
    SelectAll = 29,
    Copy = 30,
    Cut = 31,
    Paste = 32,
};

constexpr int idOf(HotkeyId id) {
    return std::to_underlying(id);
}

struct HotkeyBinding {
    HotkeyId id;
    unsigned modifiers;
    platform::Key key;
};

// Ctrl+Alt combinations, registered for the life of the program.
inline constexpr HotkeyBinding kGlobalHotkeys[] = {
    {HotkeyId::ToggleBar, platform::Ctrl | platform::Alt, platform::Key::G},
    {HotkeyId::MouseMode, platform::Ctrl | platform::Alt, platform::Key::M},
    {HotkeyId::ChalkTool, platform::Ctrl | platform::Alt, platform::Key::Digit1},
    {HotkeyId::HighlighterTool, platform::Ctrl | platform::Alt, platform::Key::Digit2},
    {HotkeyId::ArrowTool, platform::Ctrl | platform::Alt, platform::Key::Digit3},
    {HotkeyId::GlobalUndo, platform::Ctrl | platform::Alt, platform::Key::Z},
    {HotkeyId::GlobalClear, platform::Ctrl | platform::Alt, platform::Key::C},
    {HotkeyId::GlobalText, platform::Ctrl | platform::Alt, platform::Key::T},
    {HotkeyId::ToggleNotebook, platform::Ctrl | platform::Alt, platform::Key::N},
};

// Exist only while a tool other than Mouse is selected.
inline constexpr HotkeyBinding kDrawingHotkeys[] = {
    {HotkeyId::Escape, 0, platform::Key::Escape},
    {HotkeyId::Undo, platform::Ctrl, platform::Key::Z},
    {HotkeyId::Redo, platform::Ctrl, platform::Key::Y},
    {HotkeyId::RedoShift, platform::Ctrl | platform::Shift, platform::Key::Z},
    {HotkeyId::Delete, 0, platform::Key::Delete},
    {HotkeyId::ClearAll, platform::Ctrl | platform::Shift, platform::Key::Delete},
    {HotkeyId::Backspace, 0, platform::Key::Backspace},
    {HotkeyId::TextTool, 0, platform::Key::T},
    {HotkeyId::SavePNG, platform::Ctrl, platform::Key::S},
    {HotkeyId::SelectAll, platform::Ctrl, platform::Key::A},
    {HotkeyId::Copy, platform::Ctrl, platform::Key::C},
    {HotkeyId::Cut, platform::Ctrl, platform::Key::X},
    {HotkeyId::Paste, platform::Ctrl, platform::Key::V},
};

}  // namespace scribolta::shell
