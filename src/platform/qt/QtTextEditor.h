#pragma once
// The note editor as a Qt window: a label, a plain-text field (which takes
// input methods and dead keys) limited to a number of UTF-16 units, and the
// two buttons. Application-modal, so the toolbar and the notebook take no
// input while it is open.

#include <QWidget>
#include <memory>

#include "platform/Ports.h"

class QPlainTextEdit;

namespace scribolta::platform::qt {

class QtTextEditor final : public TextEditorWindow {
  public:
    QtTextEditor();
    ~QtTextEditor() override;

    bool open(const TextEditorForm& form, std::function<void(EditorAnswer)> answered) override;
    std::string text() const override;
    void close() override;

    // The open window, or null; for tests.
    QWidget* window() const;
    QPlainTextEdit* field() const;

  private:
    class Window;
    std::unique_ptr<Window, void (*)(Window*)> window_;
};

}  // namespace scribolta::platform::qt
