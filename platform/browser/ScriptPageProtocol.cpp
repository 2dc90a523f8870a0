/*
 * Turns requests and answers into single lines of JSON and back, for the pipes between the page
 * loader and the program that runs scripts. The sender encodes a message; the receiver appends
 * what it read to a buffer, takes out the whole lines with TakeLines and decodes them one by one.
 * Decoding checks the fields a message cannot do without and gives the others their defaults. The
 * functions share no state: a partial line stays in the caller's buffer between reads.
 */
#include "platform/browser/ScriptPageProtocol.h"

#include <time.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace platform::scriptpage {

namespace {

QJsonArray PairsToJson(const QList<std::pair<QString, QString>>& pairs) {
    QJsonArray array;
    for (const auto& [first, second] : pairs) {
        array.append(QJsonArray{first, second});
    }
    return array;
}

// A missing field counts as an empty list, which lets a failed answer leave out its anchors. One
// malformed pair refuses the whole list; an item that is no array becomes an empty one here and
// fails the size check.
std::optional<QList<std::pair<QString, QString>>> PairsFromJson(const QJsonValue& value) {
    QList<std::pair<QString, QString>> pairs;
    if (value.isUndefined()) {
        return pairs;
    }
    if (!value.isArray()) {
        return std::nullopt;
    }
    for (const QJsonValue& item : value.toArray()) {
        const QJsonArray pair = item.toArray();
        if (pair.size() != 2 || !pair[0].isString() || !pair[1].isString()) {
            return std::nullopt;
        }
        pairs.append({pair[0].toString(), pair[1].toString()});
    }
    return pairs;
}

// JSON escapes a line feed inside a string, so the one added here is the only one in the message
// and TakeLines can split on it.
QByteArray Line(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QJsonObject> ObjectOf(const QByteArray& line) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    if (!object.value("id").isDouble()) {
        return std::nullopt;
    }
    return object;
}

}  // namespace

qint64 MonotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // 12 s and 345,678,901 ns give 12,345; the rest of the millisecond is cut off.
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QByteArray EncodeRequest(const Request& request) {
    QJsonObject object{{"id", request.id},           {"url", request.url},
                       {"referer", request.referer}, {"headers", PairsToJson(request.headers)},
                       {"agent", request.agent},     {"deadlineMs", request.deadlineMs}};
    // Left out when unset, so that a page with empty text still differs from one the program has
    // to request.
    if (request.html) {
        object.insert("html", *request.html);
    }
    return Line(object);
}

QByteArray EncodeAnswer(const Answer& answer) {
    QJsonObject object{{"id", answer.id}, {"ok", answer.ok}, {"url", answer.url}};
    if (answer.ok) {
        object.insert("body", answer.body);
        object.insert("anchors", PairsToJson(answer.anchors));
    } else {
        object.insert("error", answer.error);
    }
    return Line(object);
}

QList<QByteArray> TakeLines(QByteArray& buffer) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype end; (end = buffer.indexOf('\n', start)) >= 0; start = end + 1) {
        lines.append(buffer.mid(start, end - start));
    }
    // With a, LF, b, LF, c in the buffer, the loop takes a and b and leaves start at 4, so c
    // stays. Without an LF start is 0 and nothing is removed.
    buffer.remove(0, start);
    return lines;
}

std::optional<Request> DecodeRequest(const QByteArray& line) {
    const std::optional<QJsonObject> object = ObjectOf(line);
    if (!object || !object->value("url").isString()) {
        return std::nullopt;
    }
    const auto headers = PairsFromJson(object->value("headers"));
    if (!headers) {
        return std::nullopt;
    }
    Request request;
    request.id = object->value("id").toInteger();
    request.url = object->value("url").toString();
    request.referer = object->value("referer").toString();
    request.headers = *headers;
    request.agent = object->value("agent").toString();
    // A missing deadline becomes 0, which means no limit.
    request.deadlineMs = object->value("deadlineMs").toInteger();
    if (object->value("html").isString()) {
        request.html = object->value("html").toString();
    }
    return request;
}

std::optional<Answer> DecodeAnswer(const QByteArray& line) {
    const std::optional<QJsonObject> object = ObjectOf(line);
    if (!object || !object->value("ok").isBool()) {
        return std::nullopt;
    }
    const auto anchors = PairsFromJson(object->value("anchors"));
    if (!anchors) {
        return std::nullopt;
    }
    Answer answer;
    answer.id = object->value("id").toInteger();
    answer.ok = object->value("ok").toBool();
    answer.url = object->value("url").toString();
    answer.body = object->value("body").toString();
    answer.anchors = *anchors;
    answer.error = object->value("error").toString();
    return answer;
}

}  // namespace platform::scriptpage
