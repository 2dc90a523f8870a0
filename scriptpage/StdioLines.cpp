/*
 * Collects standard input in a buffer and emits a signal for each line taken from it, and writes
 * answers straight to standard output. The notifier drives the reading, so lines arrive only while
 * the event loop runs.
 */
#include "scriptpage/StdioLines.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/browser/ScriptPageProtocol.h"

StdioLines::StdioLines(QObject* parent)
    : QObject(parent), notifier_(STDIN_FILENO, QSocketNotifier::Read) {
    connect(&notifier_, &QSocketNotifier::activated, this, &StdioLines::ReadAvailable);
}

void StdioLines::ReadAvailable() {
    char chunk[65536];
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    // Zero means end of input. A descriptor at its end stays readable, so without disabling the
    // notifier Ended would be emitted over and over.
    if (got <= 0) {
        notifier_.setEnabled(false);
        emit Ended();
        return;
    }
    buffer_.append(chunk, got);
    for (const QByteArray& line : platform::scriptpage::TakeLines(buffer_)) {
        emit LineRead(line);
    }
}

void StdioLines::Write(const QByteArray& line) {
    const char* data = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size_t(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            std::_Exit(1);  // nobody reads the answers any more
        }
        // A write may take only part: of 100 bytes with 60 written, the next pass sends the other
        // 40.
        data += written;
        left -= written;
    }
}
