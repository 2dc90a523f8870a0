// Fuzz target of the header texts around a transfer. The input is a referer,
// an agent, a retry setting and a duration, each ending in a NUL, then a
// response header text. The referer and agent are put into the header texts
// of a page load and of a download as the scan and the engine build them;
// the target asserts that each becomes exactly one request header line, that
// no line sent holds a line break, and that the dispatcher's reading of the
// status line, the retry setting and the duration keep their forms, and that
// the response's lines pass the length check without harm.
#include <QLocale>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "dispatch/LogRecords.h"
#include "platform/net/ContentLength.h"
#include "platform/net/CurlHandles.h"
#include "platform/net/RequestOptions.h"

namespace {

QList<QByteArray> SentLines(const platform::RequestHeaders& headers) {
    QList<QByteArray> lines;
    for (const curl_slist* item = headers.lines.get(); item; item = item->next) {
        lines.append(item->data);
    }
    return lines;
}

bool HasLineBreak(const QByteArray& text) {
    return text.contains('\r') || text.contains('\n');
}

// The header text carries the referer and the agent as one line each.
void CheckHeaderText(const QString& headerText, const QString& refererPrefix,
                     const QString& referer, const QString& agentPrefix, const QString& agent) {
    const platform::RequestHeaders headers = platform::ParseHeaderText(headerText);
    const QList<QByteArray> lines = SentLines(headers);
    FUZZ_CHECK(lines.size() == 2);
    for (const QByteArray& line : lines) {
        FUZZ_CHECK(!HasLineBreak(line));
    }
    FUZZ_CHECK(!HasLineBreak(headers.agent));
    FUZZ_CHECK(lines[0].startsWith(refererPrefix.toUtf8()));
    FUZZ_CHECK(lines[1].startsWith(agentPrefix.toUtf8()));
    if (!referer.contains('\r') && !referer.contains('\n')) {
        FUZZ_CHECK(lines[0] == (refererPrefix + referer).toUtf8());
    }
    if (!agent.contains('\r') && !agent.contains('\n')) {
        FUZZ_CHECK(lines[1] == (agentPrefix + agent).toUtf8());
        FUZZ_CHECK(headers.agent == agent.trimmed().toUtf8());
    }

    static const platform::CurlEasy easy = platform::NewCurlEasy();
    static const QByteArray url = "http://127.0.0.1/";
    platform::SetRequestOptions(easy.get(), url, headers);
}

// The first line of a response header text, without its line end.
QString StatusLine(const QString& header) {
    QString line = header.section('\n', 0, 0);
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    // The referer and the agent are settings: a stored value never holds a
    // LF, where the settings file's lines end, but it may hold a bare CR.
    const QString referer = QString::fromUtf8(input.Field()).remove('\n');
    const QString agent = QString::fromUtf8(input.Field()).remove('\n');
    const QString retry = QString::fromUtf8(input.Field());
    const QByteArray durationBytes = input.Field();
    const QString response = QString::fromUtf8(input.Rest());

    // The page scan's header text, then the transfer engine's.
    CheckHeaderText("REFERER:" + referer + "\r\nUSER_AGENT:" + agent, "REFERER:", referer,
                    "USER_AGENT:", agent);
    CheckHeaderText("REFERER: " + referer + "\r\nUSER_AGENT: " + agent + "\r\n\r\n",
                    "REFERER: ", referer, "USER_AGENT: ", agent);

    // The status is judged by the first line alone.
    if (dispatch::IsStatus200(response)) {
        const QString line = StatusLine(response);
        FUZZ_CHECK(line.contains("HTTP/") && line.contains("200"));
    }
    FUZZ_CHECK(dispatch::IsStatus200("HTTP/1.1 200 OK\r\n" + response));
    FUZZ_CHECK(!dispatch::IsStatus200("HTTP/1.1 404 Not Found\r\n" + response));

    // The response's lines as libcurl hands them to the length check: once
    // a length is no number the block is refused, whatever came before.
    platform::ContentLengthCheck lengths;
    for (const QByteArray& line : response.toUtf8().split('\n')) {
        lengths.Accept(line + '\n');
    }
    FUZZ_CHECK(!lengths.Accept("Content-Length: no number\r\n"));

    const int count = dispatch::RetryCount(retry);
    FUZZ_CHECK(count >= -32768 && count <= 32767);

    qint64 ms = 0;
    std::memcpy(&ms, durationBytes.leftJustified(sizeof ms, '\0').constData(), sizeof ms);
    const QString duration = dispatch::FormatDuration(ms, QLocale(QLocale::English));
    QString digits = duration;
    digits.remove(',');
    FUZZ_CHECK(digits.size() >= 5);
    FUZZ_CHECK(digits.toLongLong() == std::max<qint64>(ms, 0));
    for (qsizetype at = duration.size() - 4; at >= 0; at -= 4) {
        FUZZ_CHECK(duration[at] == ',');
    }
    return 0;
}
