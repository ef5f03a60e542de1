#pragma once
// The toolbar: a frameless, topmost tool window painted by the desktop,
// with owner-drawn child buttons. The whole window can be dragged where the
// desktop says it is a caption.

#include <QAbstractButton>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

#include "platform/Ports.h"

namespace scribolta::platform::qt {

class ToolbarButton final : public QAbstractButton {
  public:
    ToolbarButton(int id, EventHub& events, QWidget* parent);

    int id() const { return id_; }
    bool marked() const { return marked_; }
    void setMarked(bool on) { marked_ = on; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int id_;
    EventHub& events_;
    // The checked state the desktop keeps; clicks never toggle it.
    bool marked_ = false;
};

class ToolbarWidget final : public QWidget {
  public:
    explicit ToolbarWidget(EventHub& events);

    void setRoundCorner(int corner);
    // The window's shape as a region; an empty one falls back to the round
    // corners.
    void setKeyRegion(const QRegion& region);
    // A hidden window gets its resize event only when shown: sizing calls
    // this so the shape fits at once.
    void applyShape();
    // Called with the screen area the window left when the X server reports
    // it smaller than before.
    std::function<void(const QRect&)> uncovered;

  protected:
    bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    EventHub& events_;
    int corner_ = 0;
    QRegion keyRegion_;
    // The press went to the desktop (not a caption): so do its moves and
    // its release.
    bool pressForwarded_ = false;
    // Where in the window the drag started, while the toolbar is dragged.
    std::optional<QPoint> dragOffset_;
    int lastDpi_ = 0;
    // The size the X server last reported for the window.
    QSize serverSize_;
};

class WindowStack;

class QtToolbar final : public ToolbarWindow {
  public:
    QtToolbar(EventHub& events, WindowStack& stack);
    ~QtToolbar() override;

    void create(const Rect& screenRect, std::string_view title) override;
    Result<void> created() const override;
    bool exists() const override;
    void destroy() override;
    void setTitle(std::string_view title) override;
    std::string title() const override;
    Rect rect() const override;
    void move(Point topLeft) override;
    void resize(int width, int height) override;
    void show() override;
    void hide() override;
    bool shown() const override;
    void raise() override;
    void setRoundShape(int corner) override;
    void setKeyShape(std::span<const std::uint32_t> pixels, int width, int height) override;
    void setFontPixelHeight(int pixels) override;
    int dpi() const override;

    void addButton(int id, std::string_view label) override;
    void placeButton(int id, const Rect& clientRect) override;
    void showButton(int id, bool shown) override;
    bool buttonShown(int id) const override;
    Rect buttonRect(int id) const override;
    void setChecked(int id, bool checked) override;
    bool checked(int id) const override;
    void setTooltip(int id, std::string_view text) override;
    void repaint() override;

    ToolbarWidget* widget() { return widget_.data(); }
    ToolbarButton* button(int id) const;

  private:
    EventHub& events_;
    WindowStack& stack_;
    QPointer<ToolbarWidget> widget_;
    std::map<int, ToolbarButton*> buttons_;
};

}  // namespace scribolta::platform::qt
