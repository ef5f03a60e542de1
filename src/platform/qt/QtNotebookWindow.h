#pragma once
// The notebook's window on Qt: a topmost tool window with eight push
// buttons, whose client area the notebook paints.

#include <QPointer>
#include <QWidget>

#include "platform/NotebookWindow.h"

namespace scribolta::platform::qt {

class WindowStack;

class NotebookWidget final : public QWidget {
    Q_OBJECT
  public:
    explicit NotebookWidget(NotebookEvents& events);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    // A stroke or drag in progress holds the mouse; losing the window's
    // activation or the window itself ends that hold without a release.
    void loseGrab();

    NotebookEvents& events_;
};

class QtNotebookWindow final : public NotebookWindow {
  public:
    explicit QtNotebookWindow(WindowStack& stack) : stack_(stack) {}
    ~QtNotebookWindow() override;

    bool create(const Rect& screenRect, std::string_view title, NotebookEvents& events) override;
    bool exists() const override { return !widget_.isNull(); }
    void addButton(int id, std::string_view label, const Rect& clientRect) override;
    void show() override;
    void hide() override;
    void bringToFront() override;
    void setTitle(std::string_view title) override;
    Size clientSize() const override;
    Point clientOrigin() const override;
    void invalidate() override;
    void setEnabled(bool on) override;
    void captureMouse() override;
    void releaseMouse() override;

    QWidget* widget() const { return widget_.data(); }

  private:
    WindowStack& stack_;
    QPointer<NotebookWidget> widget_;
    NotebookEvents* events_ = nullptr;
};

}  // namespace scribolta::platform::qt
