#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

namespace storage {

// One line of a text: [begin, end) is its content without the line end,
// `next` is where the following line starts. CR LF and a bare LF both end a
// line; a last line without a line end is still a line.
struct LineSpan {
    qsizetype begin;
    qsizetype end;
    qsizetype next;
};

QList<LineSpan> SplitLineSpans(QByteArrayView text);

// Every line that equals `from` exactly becomes `to`, or is dropped when
// `to` is nothing.
struct LineReplacement {
    QByteArrayView from;
    std::optional<QByteArrayView> to;
};

// The text's lines, each followed by CR LF: how the program reads a text file
// line by line before rewriting it, optionally replacing or dropping whole
// lines.
QByteArray JoinLinesCrLf(QByteArrayView text,
                         const std::optional<LineReplacement>& replace = std::nullopt);

inline constexpr char kCrLf[] = "\r\n";

inline bool HasLineBreak(QByteArrayView text) {
    return text.contains('\r') || text.contains('\n');
}

}  // namespace storage
