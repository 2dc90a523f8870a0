#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The character set a page is read in, as a name that QStringDecoder knows:
// a byte-order mark; else the charset of the Content-Type header; else a
// <meta charset> or <meta http-equiv="Content-Type"> near the start of the
// page; else a guess from the bytes: ISO-2022-JP by its escapes, UTF-8 when
// the bytes are valid UTF-8, else Shift_JIS or EUC-JP, whichever reads them
// better. Names that no decoder knows are passed over.
QByteArray PageCharset(const QByteArray& body, const QByteArray& contentType);

// The page's text in the character set PageCharset chooses.
QString DecodePage(const QByteArray& body, const QByteArray& contentType);

}  // namespace platform
