#pragma once

#include <QObject>
#include <QString>

namespace dispatch {

// The activity log's text: one record per finished transfer, appended piece
// by piece. The main window shows it and keeps the newest record in view.
class ActivityLog : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    const QString& Text() const { return text_; }
    void Append(const QString& piece);
    void Clear();

  signals:
    void Changed();
    // After Append, with the piece that was added.
    void Appended(const QString& piece);

  private:
    QString text_;
};

}  // namespace dispatch
