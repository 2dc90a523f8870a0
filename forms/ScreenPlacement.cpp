#include "forms/ScreenPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace forms {

namespace {

void PlaceInside(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    const QSize borders(frame.width() - client.width(), frame.height() - client.height());
    const QSize room = (area.size() - borders).expandedTo(QSize(1, 1));
    if (client.width() > room.width() || client.height() > room.height()) {
        // A fixed size gives way too: a window cut off by the screen's edge
        // is worse than a smaller one.
        window.setMinimumSize(window.minimumSize().boundedTo(room));
        window.resize(client.size().boundedTo(room));
    }
    const QRect placed = window.frameGeometry();
    const int x = std::clamp(placed.x(), area.left(), area.right() + 1 - placed.width());
    const int y = std::clamp(placed.y(), area.top(), area.bottom() + 1 - placed.height());
    if (x != placed.x() || y != placed.y()) {
        window.move(x, y);
    }
}

class KeepsInsideScreen : public QObject {
  public:
    explicit KeepsInsideScreen(QWidget& window) : QObject(&window), window_(window) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Show) {
            PlaceInside(window_);
            // A window manager tells the frame's size only once the window
            // is on the screen; the place is checked again with it.
            QMetaObject::invokeMethod(
                this, [this] { PlaceInside(window_); }, Qt::QueuedConnection);
        }
        return false;
    }

  private:
    QWidget& window_;
};

}  // namespace

void KeepInsideScreen(QWidget& window) {
    window.installEventFilter(new KeepsInsideScreen(window));
}

}  // namespace forms
