/*
 * A drag is let in by the kind of data it carries; only the drop looks at the text itself and
 * emits AddressDropped when it passes the http test.
 */
#include "mainwindow/LogView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace mainwindow {

LogView::LogView(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    // A read-only text box refuses drops on its viewport; the log takes them.
    viewport()->setAcceptDrops(true);
}

QString LogView::DroppedText(const QMimeData& data) {
    if (data.hasText()) {
        return data.text();
    }
    if (data.hasUrls() && !data.urls().isEmpty()) {
        return data.urls().front().toString();
    }
    return {};
}

void LogView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasText() || event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void LogView::dragMoveEvent(QDragMoveEvent* event) {
    event->acceptProposedAction();
}

void LogView::dropEvent(QDropEvent* event) {
    const QString text = DroppedText(*event->mimeData());
    event->acceptProposedAction();
    if (text.startsWith(QLatin1String("http"))) {
        emit AddressDropped(text);
    }
}

}  // namespace mainwindow
