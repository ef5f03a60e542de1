#pragma once
// Text notes on the desktop overlay: one editor at a time, typed into the
// platform's editor window, inserted as a note in the marker lettering; and
// notes dragged with the Text tool, each move one undo step.

#include <memory>
#include <optional>

#include "ink/InkAnchor.h"
#include "platform/Ports.h"
#include "textnotes/TextNotes.h"

namespace scribolta::textnotes {

// The font's pixel size of a new desktop note: 28 pixels per unit of ink
// size at 96 dpi, within 12..112.
int noteFontSize(int dpi, double inkSize);
// The same on the notebook's page, whose units do not follow the screen.
int pageNoteFontSize(double inkSize);

class DesktopTextNotes final : public TextNotes {
  public:
    explicit DesktopTextNotes(platform::Platform& platform) : platform_(platform) {}

    Result<void> start(TextDesk& desk) override;
    bool startTextDrag(ink::Drawing& drawing, ink::Point at, NoteTarget target) override;
    void updateTextDrag(ink::Drawing& drawing, ink::Point at) override;
    void finishTextDrag(ink::Drawing& drawing, DragEnd end) override;
    bool textDragActive() const override { return drag_.has_value(); }
    bool editorOpen() const override { return textState_.has_value(); }
    void beginText(ink::Point at, NoteTarget target) override;
    void finishText(EditorEnd end) override;

  private:
    // The open editor's note-to-be.
    struct textEditor {
        std::shared_ptr<ink::inkAnchor> anchor;
        ink::Point point;
        ink::Tool previous = ink::Tool::Mouse;
        NoteTarget target = NoteTarget::Desktop;
    };
    struct textDragState {
        int index = 0;
        ink::Point start;
        ink::Point original;  // the note's absolute corner at the press
        NoteTarget target = NoteTarget::Desktop;
    };

    void insertNote(const std::string& text, const textEditor& editor);
    // The dragged note, or null when the drawing no longer holds it.
    ink::Stroke* draggedNote(ink::Drawing& drawing) const;

    platform::Platform& platform_;
    TextDesk* desk_ = nullptr;
    std::optional<textEditor> textState_;
    std::optional<textDragState> drag_;
};

}  // namespace scribolta::textnotes
