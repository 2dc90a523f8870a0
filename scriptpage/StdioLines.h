#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

// The program's standard input read as lines, and its standard output
// written a whole line at a time.
class StdioLines : public QObject {
    Q_OBJECT

  public:
    explicit StdioLines(QObject* parent = nullptr);

    // Writes `line` (ended by LF) in full; a reader that has gone away ends
    // the program.
    static void Write(const QByteArray& line);

  signals:
    void LineRead(const QByteArray& line);  // without its LF
    void Ended();                           // end of input or a read error

  private:
    void ReadAvailable();

    QSocketNotifier notifier_;
    QByteArray buffer_;
};
