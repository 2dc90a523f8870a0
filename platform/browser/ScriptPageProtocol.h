#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// The line protocol between the page loader and the script page program
// (pikomike-scriptpage), which loads pages in a browser engine with their
// scripts run. Each message is one line of compact JSON in UTF-8, ended by
// LF; the loader writes requests to the program's standard input and reads
// one answer per request, with the same id, from its standard output.
//
//   request: {"id":1,"url":"http://…","referer":"http://…","headers":[["N","V"]],
//             "agent":"…","deadlineMs":123456789,"html":"<…>"}
//   answer:  {"id":1,"ok":true,"url":"http://…","body":"<body>…</body>",
//             "anchors":[["http://… target","inner markup"]]}
//            {"id":1,"ok":false,"url":"http://…","error":"…"}
//
// "deadlineMs" is when the answer is due, in MonotonicMs: the program may
// have been starting for part of the time the loader waits. "html", when
// present, is the page's text, fetched by the loader: the program shows it
// as the document at "url" instead of requesting "url".
namespace platform::scriptpage {

// The environment variable that gives the program, at its start, the proxy of
// all its requests ("http://[user:password@]host:port", so never on a command
// line); unset or empty: the proxy the environment names (http_proxy,
// https_proxy, no_proxy). The engine takes a changed proxy only after the
// next request, so a program serves one proxy for its life.
inline constexpr char kProxyVariable[] = "PIKOMIKE_SCRIPTPAGE_PROXY";

struct Request {
    qint64 id = 0;
    QString url;
    QString referer;  // empty: none
    // Further request header lines of the page request, as name and value.
    QList<std::pair<QString, QString>> headers;
    QString agent;
    qint64 deadlineMs = 0;  // 0: no limit
    std::optional<QString> html;
};

struct Answer {
    qint64 id = 0;
    bool ok = false;
    QString url;  // the document's final address
    QString body;
    QList<std::pair<QString, QString>> anchors;  // target, inner markup
    QString error;
};

// Milliseconds on the system's monotonic clock, the same in every process.
qint64 MonotonicMs();

QByteArray EncodeRequest(const Request& request);
QByteArray EncodeAnswer(const Answer& answer);

// The whole lines at the start of `buffer`, without their LF, taken out of
// it; what follows the last LF stays for the next read.
QList<QByteArray> TakeLines(QByteArray& buffer);

// Nothing for a line that is not a message of its kind.
std::optional<Request> DecodeRequest(const QByteArray& line);
std::optional<Answer> DecodeAnswer(const QByteArray& line);

}  // namespace platform::scriptpage
