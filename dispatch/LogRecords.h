#pragma once

#include <QLocale>
#include <QString>

namespace dispatch {

// A duration in milliseconds as the log writes it: at least five digits,
// grouped in threes by the locale's separator ("00,000", "01,234",
// "1,234,567").
QString FormatDuration(qint64 ms, const QLocale& locale = QLocale::system());

// True when the first line of a response header text is a status line whose
// code is 200, whatever the protocol version.
bool IsStatus200(const QString& header);

// The count of retries for a new failure: "CONF" "RETRY" as a 16-bit whole
// number (0 or below gives up at the next failure); anything else counts
// as 2.
int RetryCount(const QString& setting);

// Why a transfer failed, for the field of its "NG" record: one line without
// TAB, CR or LF, from the transfer's error text ("ERR:TimeOut", or "ERR:",
// the code, CR LF and the transfer's own text) and the time-out in seconds
// the engine allowed.
QString FailureReason(const QString& errorText, int timeOutSeconds);

}  // namespace dispatch
