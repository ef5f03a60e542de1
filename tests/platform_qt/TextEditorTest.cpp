// The note editor window: its field, its limit, input methods and how it
// answers.
#include <gmock/gmock.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/qt/QtTextEditor.h"
#include "platform_qt/Support.h"

namespace scribolta::platform::qt {
namespace {

using ::testing::ElementsAre;

class QtTextEditorTest : public ::testing::Test {
  protected:
    QtTextEditorTest() {
        (void)testing::testPlatform();
        form = {"Text · Scribolta", "Type your note.", "Insert", "Cancel", 10};
        EXPECT_TRUE(editor.open(form, [this](EditorAnswer a) { answers.push_back(a); }));
    }
    ~QtTextEditorTest() override { editor.close(); }

    void commit(const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(editor.field(), &event);
    }
    QPushButton* button(const QString& label) {
        for (auto* b : editor.window()->findChildren<QPushButton*>())
            if (b->text() == label) return b;
        return nullptr;
    }

    TextEditorForm form;
    QtTextEditor editor;
    std::vector<EditorAnswer> answers;
};

TEST_F(QtTextEditorTest, ShowsTheFormModalWithTheFocusInTheField) {
    QWidget* w = editor.window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Text · Scribolta");
    EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->focusWidget(), editor.field());
    ASSERT_NE(button("Insert"), nullptr);
    EXPECT_TRUE(button("Insert")->isDefault());
    EXPECT_EQ(button("Insert")->geometry(), QRect(280, 180, 100, 32));
    EXPECT_EQ(editor.field()->geometry(), QRect(16, 42, 480, 120));
}

TEST_F(QtTextEditorTest, InputMethodsAndDeadKeysTypeIntoTheField) {
    // A composed character arrives as an input method's commit, as dead
    // keys give it.
    QInputMethodEvent preedit("`", {});
    QCoreApplication::sendEvent(editor.field(), &preedit);
    commit(QStringLiteral("è"));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(editor.field(), &key);
    EXPECT_EQ(editor.text(), "èa");
}

TEST_F(QtTextEditorTest, NothingGoesBeyondTheLimitWhereverItIsTyped) {
    commit("123456789");
    commit("ab");  // one too many: the last goes
    EXPECT_EQ(editor.text(), "123456789a");
    // An insertion in the middle loses its own excess, not the end.
    editor.field()->setPlainText("");
    commit("12345678");
    QTextCursor cursor = editor.field()->textCursor();
    cursor.setPosition(2);
    editor.field()->setTextCursor(cursor);
    commit("xyz");
    EXPECT_EQ(editor.text(), "12xy345678");
    // A character beyond U+FFFF takes two of the ten units, and is never
    // cut in half.
    editor.field()->setPlainText("");
    commit("123456789");
    commit(QStringLiteral("😀"));
    EXPECT_EQ(editor.text(), "123456789");
}

TEST_F(QtTextEditorTest, ButtonsAndClosingTheWindowAnswerAndTheFeatureCloses) {
    button("Insert")->click();
    button("Cancel")->click();
    QCloseEvent close;
    QCoreApplication::sendEvent(editor.window(), &close);
    EXPECT_THAT(answers,
                ElementsAre(EditorAnswer::Insert, EditorAnswer::Cancel, EditorAnswer::Cancel));
    EXPECT_TRUE(editor.window()->isVisible());  // until the feature closes it
    editor.close();
    EXPECT_EQ(editor.window(), nullptr);
    EXPECT_EQ(editor.text(), "");
}

}  // namespace
}  // namespace scribolta::platform::qt
