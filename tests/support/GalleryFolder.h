#pragma once

#include <QString>

#include "TempFolder.h"

// A program folder with one registered page, "Gallery" at `pageUrl`, scanned
// every minute, its files saved in `saved/` of the folder, and the general
// settings stored once (so that 開始 starts at its first press).
inline void WriteGalleryFolder(const TempFolder& folder, const QString& pageUrl) {
    folder.Write("config.txt", "Gallery\r\n");
    folder.Write("pikomike.ini",
                 "[CONF]\r\nTIMEOUT=10\r\n[Default]\r\nSavePath=%App%\\saved\\"
                 "\r\n[Gallery]\r\nURL=" +
                     pageUrl.toUtf8() + "\r\nINTERVAL=1\r\n");
}
