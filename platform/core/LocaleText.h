#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform {

// Text files of the program are kept in the character set of the user's
// locale: UTF-8 normally (also under the C locale), or what a locale such as
// ja_JP.eucJP or ja_JP.SJIS names.
QString FromLocal(QByteArrayView bytes);
QByteArray ToLocal(const QString& text);

// The name of the character set used by FromLocal and ToLocal.
QByteArray LocalCharsetName();

}  // namespace platform
