#pragma once
// The avatars strip and the hover tooltip of a hosted session on Qt: two
// topmost tool windows that never take the focus.

#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/SharedViewPorts.h"

namespace scribolta::platform::qt {

class WindowStack;

class AvatarStripWidget final : public QWidget {
    Q_OBJECT
  public:
    AvatarStripWidget();
    std::vector<AvatarDisc> discs;
    std::function<void()> clicked;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // The strip is dragged by any point of it; a release that moved it is
    // no click.
    QPoint pressAt_;
    QPoint cornerAtPress_;
    bool moved_ = false;
    bool pressed_ = false;
};

class QtAvatarStrip final : public AvatarStrip {
  public:
    explicit QtAvatarStrip(WindowStack& stack) : stack_(stack) {}
    ~QtAvatarStrip() override;
    bool exists() const override { return true; }
    void place(const Rect& screenRect, std::vector<AvatarDisc> discs) override;
    void hide() override;
    bool shown() const override;
    Rect rect() const override;
    void onClicked(std::function<void()> clicked) override;

  private:
    AvatarStripWidget& widget();

    WindowStack& stack_;
    QPointer<AvatarStripWidget> widget_;
    std::function<void()> clicked_;
    Rect placed_;
};

class QtHoverTip final : public HoverTip {
  public:
    ~QtHoverTip() override;
    bool exists() const override { return true; }
    void show(std::string_view text, Point at) override;
    void hide() override;

  private:
    QPointer<QLabel> label_;
};

}  // namespace scribolta::platform::qt
