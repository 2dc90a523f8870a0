/*
 * Splits bytes into lines and joins them again with uniform line ends. SplitLineSpans yields
 * offsets only, and JoinLinesCrLf copies, replaces or drops the content they mark.
 */
#include "storage/TextLines.h"

namespace storage {

QList<LineSpan> SplitLineSpans(QByteArrayView text) {
    QList<LineSpan> lines;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype lf = text.indexOf('\n', pos);
        if (lf < 0) {
            lines.append({pos, text.size(), text.size()});
            break;
        }
        // The test lf > pos keeps the look back inside this line. "a", CR LF, "b" gives {0, 1, 3}
        // and {3, 4, 4}.
        const qsizetype end = (lf > pos && text[lf - 1] == '\r') ? lf - 1 : lf;
        lines.append({pos, end, lf + 1});
        pos = lf + 1;
    }
    return lines;
}

QByteArray JoinLinesCrLf(QByteArrayView text, const std::optional<LineReplacement>& replace) {
    QByteArray joined;
    joined.reserve(text.size() + 64);
    for (const LineSpan& span : SplitLineSpans(text)) {
        const QByteArrayView line = text.sliced(span.begin, span.end - span.begin);
        if (!replace || line != replace->from) {
            joined.append(line).append(kCrLf);
        } else if (replace->to) {
            joined.append(*replace->to).append(kCrLf);
        }
    }
    return joined;
}

}  // namespace storage
