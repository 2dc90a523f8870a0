#pragma once

#include <QTextEdit>

namespace mainwindow {

// The activity log's box: shows the log's text, cannot be typed into, and
// takes a dropped web address (plain text, or the URI list a browser sends
// when a link is dragged) to register the page showing it.
class LogView : public QTextEdit {
    Q_OBJECT

  public:
    explicit LogView(QWidget* parent = nullptr);

    // The text a drop offers: its plain text, else its first address; empty
    // when it offers neither.
    static QString DroppedText(const QMimeData& data);

  signals:
    // A drop whose text begins with "http" (exactly, in lower case).
    void AddressDropped(const QString& address);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace mainwindow
