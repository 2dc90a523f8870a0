#include "platform/core/LocaleText.h"

#include <langinfo.h>

#include <QStringDecoder>
#include <QStringEncoder>
#include <clocale>

namespace platform {

namespace {

bool IsUtf8OrAscii(const QByteArray& name) {
    const QByteArray n = name.toUpper();
    return n.isEmpty() || n == "UTF-8" || n == "UTF8" || n == "ANSI_X3.4-1968" || n == "ASCII" ||
           n == "US-ASCII";
}

// Decided once: the locale does not change while the program runs.
const QByteArray& Charset() {
    static const QByteArray name = [] {
        // QCoreApplication sets the locale from the environment; a caller
        // without one (a tool, a test) gets the same by doing it here.
        std::setlocale(LC_CTYPE, "");
        QByteArray codeset = nl_langinfo(CODESET);
        if (IsUtf8OrAscii(codeset) || !QStringDecoder(codeset.constData()).isValid()) {
            codeset = "UTF-8";
        }
        return codeset;
    }();
    return name;
}

bool LocalIsUtf8() {
    return Charset() == "UTF-8";
}

}  // namespace

QByteArray LocalCharsetName() {
    return Charset();
}

QString FromLocal(QByteArrayView bytes) {
    if (LocalIsUtf8()) {
        return QString::fromUtf8(bytes);
    }
    QStringDecoder decoder(Charset().constData());
    return decoder.decode(bytes);
}

QByteArray ToLocal(const QString& text) {
    if (LocalIsUtf8()) {
        return text.toUtf8();
    }
    QStringEncoder encoder(Charset().constData());
    return encoder.encode(text);
}

}  // namespace platform
