/*
 * Holds pieces back until they form whole lines, then writes at once or when the timer fires,
 * depending on the time since the last write.
 */
#include "mainwindow/RecordOutput.h"

namespace mainwindow {

RecordOutput::RecordOutput(std::FILE* stream, int gapMs) : stream_(stream), gapMs_(gapMs) {
    due_.setSingleShot(true);
    QObject::connect(&due_, &QTimer::timeout, [this] { WriteLines(); });
}

RecordOutput::~RecordOutput() {
    // The stream is not closed here, and must still be open now.
    WriteAll();
}

void RecordOutput::Add(const QByteArray& piece) {
    held_ += piece;
    if (!piece.contains('\n')) {
        return;
    }
    if (!sinceWrite_.isValid() || sinceWrite_.hasExpired(gapMs_)) {
        WriteLines();
    } else if (!due_.isActive()) {
        // With a gap of 20 and 5 ms gone since the last write, it waits 15.
        due_.start(int(gapMs_ - sinceWrite_.elapsed()));
    }
}

void RecordOutput::WriteLines() {
    // Without a line end lastIndexOf gives -1, so 0 bytes are written.
    Write(held_.lastIndexOf('\n') + 1);
}

void RecordOutput::WriteAll() {
    Write(held_.size());
}

void RecordOutput::Write(qsizetype bytes) {
    due_.stop();
    if (bytes == 0) {
        return;
    }
    std::fwrite(held_.constData(), 1, std::size_t(bytes), stream_);
    std::fflush(stream_);
    held_.remove(0, bytes);
    sinceWrite_.start();
}

}  // namespace mainwindow
