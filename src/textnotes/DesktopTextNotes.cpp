/*
 * Places text notes either on the desktop overlay or on the notebook page. It works through the
 * TextDesk that start stores, and until start runs nothing opens. beginText opens the platform's
 * text editor and remembers the click in textState_. The editor's answer calls finishText, which
 * builds a text stroke and hands it to the desk. The drag functions move an existing text stroke
 * by its corner, held in drag_. Each stroke keeps its corner relative to its anchor, and
 * absoluteCorner and storedCorner convert between the two forms. Only one editor and one drag are
 * tracked at a time.
 */
#include "textnotes/DesktopTextNotes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "base/Utf8.h"
#include "ink/TextMask.h"

namespace scribolta::textnotes {

namespace {

constexpr std::string_view kMessageTitle = "ScriboltaBeta";
// This limit is passed to the editor. finishText cuts the text it reads to one UTF-16 unit more
// than this.
constexpr int kMaxNoteLength = 2000;

platform::TextEditorForm editorForm() {
    return {.title = "Text · Scribolta",
            .prompt = "Type your note. Uses the selected ink colour and marker lettering.",
            .insertLabel = "Insert",
            .cancelLabel = "Cancel",
            .maxLength = kMaxNoteLength};
}

// The first `units` UTF-16 units of the text, never splitting a character.
std::string leadingUnits(std::string_view text, std::size_t units) {
    // A code point above 0xFFFF counts as two units (a surrogate pair); other characters, and
    // invalid bytes, count as one. For example, "a😀" cut to 2 units gives "a", because 1 + 2 > 2.
    std::size_t used = 0, end = 0;
    while (end < text.size()) {
        auto c = utf8::decode(text, end);
        std::size_t width = c.valid && c.codePoint > 0xFFFF ? 2 : 1;
        if (used + width > units) break;
        used += width;
        end += c.length;
    }
    return std::string(text.substr(0, end));
}

ink::Point absoluteCorner(const ink::Stroke& note) {
    ink::Point p = note.Points[0];
    // The stored corner is relative to the anchor. For example, a stored (10,20) with offset
    // (100,50) gives (110,70); storedCorner does the reverse.
    if (note.anchor) p = {p.X + note.anchor->offset.X, p.Y + note.anchor->offset.Y};
    return p;
}

ink::Point storedCorner(const ink::Stroke& note, ink::Point absolute) {
    if (note.anchor)
        absolute = {absolute.X - note.anchor->offset.X, absolute.Y - note.anchor->offset.Y};
    return absolute;
}

}  // namespace

namespace {

int clampedFontSize(double size) {
    // The size is truncated, then held between 12 and 112. For example, 8.4 becomes 12.
    return static_cast<int>(std::clamp(std::trunc(size), 12.0, 112.0));
}

}  // namespace

int noteFontSize(int dpi, double inkSize) {
    // For example, 144 dpi with ink size 2 gives 144·28·2/96 = 84.
    return clampedFontSize(dpi * 28 * inkSize / 96);
}

int pageNoteFontSize(double inkSize) {
    // The page ignores the screen's dpi: ink size 2 gives 56.
    return clampedFontSize(28 * inkSize);
}

Result<void> DesktopTextNotes::start(TextDesk& desk) {
    desk_ = &desk;
    return {};
}

void DesktopTextNotes::beginText(ink::Point at, NoteTarget target) {
    // A second click while an editor is open, or any click before start, is ignored.
    if (textState_ || !desk_) return;
    // A desktop note will follow the window under the click, as a stroke
    // there would.
    ink::Stroke provisional;
    provisional.Tool = ink::Tool::Text;
    provisional.Points.push_back(at);
    // The anchor taken at click time is the one the inserted note is later given.
    if (target == NoteTarget::Desktop) desk_->attachScreenStroke(provisional);

    desk_->enterTextEditor();
    // The tool in use when the click came is kept, so that finishText can return to it.
    textEditor editor{provisional.anchor, at, desk_->currentTool(), target};
    bool opened = platform_.textEditor.open(editorForm(), [this](platform::EditorAnswer answer) {
        finishText(answer == platform::EditorAnswer::Insert ? EditorEnd::Insert
                                                            : EditorEnd::Discard);
    });
    // When the editor cannot open, textState_ stays empty and the previous tool is restored.
    if (!opened) {
        desk_->returnToTool(desk_->currentTool());
        platform_.shell.tell(kMessageTitle, "Could not open the text editor.");
        return;
    }
    textState_ = std::move(editor);
}

void DesktopTextNotes::finishText(EditorEnd end) {
    if (!textState_) return;
    std::string text;
    if (end == EditorEnd::Insert)
        text = leadingUnits(platform_.textEditor.text(), kMaxNoteLength + 1);
    // Cleared before anything else: returning to the tool below closes an open editor
    // again, which must then find none.
    textEditor editor = std::move(*textState_);
    textState_.reset();
    platform_.textEditor.close();
    // Discarding, or inserting empty text, adds no note.
    if (!text.empty()) insertNote(text, editor);
    desk_->returnToTool(editor.previous);
    desk_->bringForward();
}

void DesktopTextNotes::insertNote(const std::string& text, const textEditor& editor) {
    const bool onPage = editor.target == NoteTarget::Page;
    const int size = onPage ? pageNoteFontSize(desk_->currentInkSize())
                            : noteFontSize(desk_->screenDpi(), desk_->currentInkSize());
    // The page uses the palette colour; the desktop uses the current ink colour.
    const ink::InkColor c = onPage ? desk_->paletteColor() : desk_->inkColor();
    auto note = ink::makeTextStroke(text, c.R, c.G, c.B, size, editor.point.X, editor.point.Y);
    // When the stroke cannot be built, the error is shown and nothing is added.
    if (!note) {
        platform_.shell.tell(kMessageTitle, note.error().text());
        return;
    }
    if (onPage) {
        desk_->addToPage(std::move(*note));
        return;
    }
    // The anchor may have moved while the user typed: the corner stays
    // where it was clicked on the screen.
    note->anchor = editor.anchor;
    // The click point is absolute, so Points[0] is rewritten relative to the note's anchor.
    if (note->anchor) note->Points[0] = storedCorner(*note, editor.point);
    desk_->attachScreenStroke(*note);
    // If the stroke is not committed there, it is kept on the desktop instead.
    if (!desk_->betaCommitStroke(*note)) desk_->addToDesktop(std::move(*note));
}

ink::Stroke* DesktopTextNotes::draggedNote(ink::Drawing& drawing) const {
    // The stored index is checked on every call, because the drawing's strokes may have changed
    // since the drag began. It must still be in range and point to a text stroke that has a point.
    if (!drag_ || drag_->index < 0 ||
        static_cast<std::size_t>(drag_->index) >= drawing.Strokes.size())
        return nullptr;
    ink::Stroke& s = drawing.Strokes[static_cast<std::size_t>(drag_->index)];
    return s.Tool == ink::Tool::Text && !s.Points.empty() ? &s : nullptr;
}

bool DesktopTextNotes::startTextDrag(ink::Drawing& drawing, ink::Point at, NoteTarget target) {
    if (!desk_) return false;
    // A negative index means there is no text under the point.
    const int index = drawing.TextAt(at.X, at.Y);
    if (index < 0) return false;
    const ink::Stroke& note = drawing.Strokes[static_cast<std::size_t>(index)];
    // The click on a desktop note this PC may not move opens a new editor
    // instead; the notebook's page is this PC's alone.
    if (target == NoteTarget::Desktop && !desk_->mayMoveNote(note)) return false;
    // The absolute corner at the start is kept, both to work out the move and to restore the note.
    drag_ = textDragState{index, at, absoluteCorner(note), target};
    // The mouse is captured only for the desktop overlay.
    if (target == NoteTarget::Desktop) platform_.overlay.captureMouse();
    return true;
}

void DesktopTextNotes::updateTextDrag(ink::Drawing& drawing, ink::Point at) {
    ink::Stroke* note = draggedNote(drawing);
    if (!note) return;
    // The corner moves by the cursor's offset from where the drag began. For example, original
    // (100,100), start (110,105) and now (130,125) give (120,120).
    const ink::Point corner{drag_->original.X + at.X - drag_->start.X,
                            drag_->original.Y + at.Y - drag_->start.Y};
    note->Points[0] = storedCorner(*note, corner);
    drawing.repaint();
}

void DesktopTextNotes::finishTextDrag(ink::Drawing& drawing, DragEnd end) {
    if (!drag_) return;
    ink::Stroke* note = draggedNote(drawing);
    const textDragState drag = *drag_;
    // Cleared before the capture goes: losing it ends a drag that is
    // still active.
    drag_.reset();
    if (drag.target == NoteTarget::Desktop) platform_.overlay.releaseMouse();
    if (!note) return;
    // The position reached is read before the note is put back at its original corner.
    const ink::Point reached = absoluteCorner(*note);
    // The note goes back to its starting corner so that a cancel leaves it there, and any move
    // below starts from there.
    note->Points[0] = storedCorner(*note, drag.original);
    if (end == DragEnd::Cancel) {
        drawing.repaint();
        return;
    }
    // While hosting a session, a moved copy is committed. If that succeeds, the drawing is only
    // repainted.
    if (drag.target == NoteTarget::Desktop && desk_->hostingSession()) {
        // The session moves its mark; the overlay follows when the drawing
        // is rebuilt from the session.
        ink::Stroke moved = *note;
        moved.Points[0] = storedCorner(moved, reached);
        if (desk_->betaCommitStroke(moved)) {
            drawing.repaint();
            return;
        }
    }
    // MoveText takes absolute coordinates. If it fails, a repaint shows the restored position.
    if (!drawing.MoveText(drag.index, reached.X, reached.Y)) drawing.repaint();
}

}  // namespace scribolta::textnotes
