/*
 * Runs the desktop's edit hotkeys on a drawing: select all, and copy and cut through
 * writeInkClipboard, and paste through readInkClipboard. A failure is shown in the desk's status
 * and leaves the drawing as it was. A pasted text becomes one text stroke in the palette colour.
 * Pasted strokes are placed at the desk's paste point, offered to attachPasted and recorded in the
 * last undo step as they end up.
 */
#include "inkclip/DesktopEditCommands.h"

#include "ink/TextMask.h"
#include "inkclip/ClipboardTransfer.h"

namespace scribolta::inkclip {

namespace {

constexpr int kPastedTextSize = 30;

}  // namespace

Edited DesktopEditCommands::inkEditCommand(EditCommand command, ink::Drawing& drawing,
                                           EditDesk& desk) {
    switch (command) {
        case EditCommand::SelectAll:
            drawing.SelectAll();
            return Edited::Yes;
        case EditCommand::Copy:
            // Copy reports No even when it succeeds, since neither the strokes nor the selection
            // change.
            return copy(drawing, desk, false);
        case EditCommand::Cut:
            return copy(drawing, desk, true);
        case EditCommand::Paste:
            return paste(drawing, desk);
    }
    return Edited::No;
}

Edited DesktopEditCommands::copy(ink::Drawing& drawing, EditDesk& desk, bool cut) {
    const auto strokes = drawing.Selection();
    if (strokes.empty()) return Edited::No;
    if (auto written = writeInkClipboard(clipboard_, strokes); !written) {
        desk.showStatus(written.error().text());
        return Edited::No;
    }
    if (!cut) return Edited::No;
    // The selection is deleted only after the clipboard holds it, so a failed write loses nothing.
    drawing.DeleteSelection();
    return Edited::Yes;
}

Edited DesktopEditCommands::paste(ink::Drawing& drawing, EditDesk& desk) {
    auto pasted = readInkClipboard(clipboard_);
    if (!pasted) {
        desk.showStatus(pasted.error().text());
        return Edited::No;
    }
    const ink::Point at = desk.pastePoint();
    std::vector<ink::Stroke> strokes;
    if (auto* text = std::get_if<std::string>(&*pasted)) {
        const ink::InkColor c = desk.paletteColor();
        // The note is built at the origin with size 30; Paste below moves it to the pointer.
        auto note = ink::makeTextStroke(*text, c.R, c.G, c.B, kPastedTextSize, 0, 0);
        if (!note) {
            desk.showStatus(note.error().text());
            return Edited::No;
        }
        strokes.push_back(std::move(*note));
    } else {
        strokes = std::move(std::get<std::vector<ink::Stroke>>(*pasted));
    }
    drawing.Paste(strokes, at.X, at.Y);
    // Pasted strokes bound to a window keep points relative to it; undo and
    // redo must restore them as they are now, not as they were pasted.
    const std::size_t first = drawing.Strokes.size() - strokes.size();
    for (std::size_t i = first; i < drawing.Strokes.size(); ++i)
        desk.attachPasted(drawing.Strokes[i]);
    drawing.undo.back().added.assign(drawing.Strokes.begin() + static_cast<std::ptrdiff_t>(first),
                                     drawing.Strokes.end());
    drawing.repaint();
    return Edited::Yes;
}

}  // namespace scribolta::inkclip
