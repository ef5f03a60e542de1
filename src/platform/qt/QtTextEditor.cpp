#include "platform/qt/QtTextEditor.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace scribolta::platform::qt {

namespace {

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

class QtTextEditor::Window final : public QWidget {
  public:
    Window(const TextEditorForm& form, std::function<void(EditorAnswer)> answered)
        : QWidget(nullptr, Qt::Window | Qt::Tool | Qt::WindowStaysOnTopHint |
                               Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
          answered_(std::move(answered)),
          maxLength_(form.maxLength) {
        setWindowTitle(qs(form.title));
        setWindowModality(Qt::ApplicationModal);
        setAttribute(Qt::WA_DeleteOnClose, false);
        setFixedSize(512, 228);
        move(100, 140);
        auto* prompt = new QLabel(qs(form.prompt), this);
        prompt->setGeometry(16, 12, 480, 24);
        field_ = new QPlainTextEdit(this);
        field_->setGeometry(16, 42, 480, 120);
        field_->setTabChangesFocus(true);
        auto* insert = new QPushButton(qs(form.insertLabel), this);
        insert->setGeometry(280, 180, 100, 32);
        insert->setDefault(true);
        auto* cancel = new QPushButton(qs(form.cancelLabel), this);
        cancel->setGeometry(392, 180, 104, 32);
        QObject::connect(insert, &QPushButton::clicked, this,
                         [this] { answer(EditorAnswer::Insert); });
        QObject::connect(cancel, &QPushButton::clicked, this,
                         [this] { answer(EditorAnswer::Cancel); });
        QObject::connect(field_->document(), &QTextDocument::contentsChanged, this,
                         [this] { keepWithinLimit(); });
    }

    QPlainTextEdit* field() const { return field_; }

  protected:
    void closeEvent(QCloseEvent* event) override {
        // The feature decides; it closes the window itself.
        event->ignore();
        answer(EditorAnswer::Cancel);
    }

  private:
    void answer(EditorAnswer a) {
        if (auto answered = answered_) answered(a);
    }

    // What is typed or pasted beyond the limit is taken off again where it
    // went in, never splitting a character in two. The document reports
    // input methods' changes as whole blocks, so the insertion is found by
    // comparing the text before and after.
    void keepWithinLimit() {
        if (trimming_) return;
        const QString text = field_->toPlainText();
        const qsizetype excess = text.size() - maxLength_;
        if (excess > 0) {
            const qsizetype shorter = std::min(text.size(), before_.size());
            qsizetype prefix = 0, suffix = 0;
            while (prefix < shorter && text[prefix] == before_[prefix]) ++prefix;
            while (suffix < shorter - prefix &&
                   text[text.size() - 1 - suffix] == before_[before_.size() - 1 - suffix])
                ++suffix;
            const qsizetype end = text.size() - suffix;
            qsizetype from = std::max<qsizetype>(0, end - excess);
            if (from > 0 && text.at(from).isLowSurrogate()) --from;
            trimming_ = true;
            QTextCursor cursor(field_->document());
            cursor.setPosition(static_cast<int>(from));
            cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            trimming_ = false;
        }
        before_ = field_->toPlainText();
    }

    std::function<void(EditorAnswer)> answered_;
    int maxLength_;
    QPlainTextEdit* field_ = nullptr;
    bool trimming_ = false;
    QString before_;
};

// The window may be closed from inside one of its own signals: it goes when
// control is back in the event loop.
QtTextEditor::QtTextEditor()
    : window_(nullptr, [](Window* w) {
          if (w) w->deleteLater();
      }) {}

// At the end none of the window's signals runs: it goes at once, before
// the application does.
QtTextEditor::~QtTextEditor() {
    delete window_.release();
}

bool QtTextEditor::open(const TextEditorForm& form, std::function<void(EditorAnswer)> answered) {
    close();
    window_.reset(new Window(form, std::move(answered)));
    window_->show();
    window_->raise();
    window_->activateWindow();
    window_->field()->setFocus();
    return true;
}

std::string QtTextEditor::text() const {
    return window_ ? window_->field()->toPlainText().toStdString() : std::string();
}

void QtTextEditor::close() {
    if (!window_) return;
    window_->hide();
    window_.reset();
}

QWidget* QtTextEditor::window() const {
    return window_.get();
}

QPlainTextEdit* QtTextEditor::field() const {
    return window_ ? window_->field() : nullptr;
}

}  // namespace scribolta::platform::qt
