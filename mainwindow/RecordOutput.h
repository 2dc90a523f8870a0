#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

namespace mainwindow {

// The activity log's pieces on a stream, in whole lines: a line goes out once
// it is complete, with the lines that came within `gapMs` of the last write,
// so that a burst of records costs one write and a reader of the stream
// never sees half a record. A line waits `gapMs` at most.
class RecordOutput {
  public:
    static constexpr int kGapMs = 20;

    explicit RecordOutput(std::FILE* stream, int gapMs = kGapMs);
    ~RecordOutput();
    RecordOutput(const RecordOutput&) = delete;
    RecordOutput& operator=(const RecordOutput&) = delete;

    void Add(const QByteArray& piece);
    // Writes the complete lines held, for a message that must come after them.
    void WriteLines();
    // Writes everything held, a line not ended yet too.
    void WriteAll();

  private:
    void Write(qsizetype bytes);

    std::FILE* stream_;
    int gapMs_;
    QByteArray held_;
    QElapsedTimer sinceWrite_;
    QTimer due_;
};

}  // namespace mainwindow
