#include <QStringBuilder>

#include "platform/core/RowList.h"
#include "platform/net/Inet.h"
#include "storage/SettingsFile.h"
#include "transfer/TransferEngine.h"

namespace transfer {

namespace {

// A referer or agent stays one header line, whatever a page or a settings
// file put into it.
QString OneLine(QString text) {
    text.remove('\r');
    text.remove('\n');
    return text;
}

}  // namespace

QString TransferEngine::RefererFor(const QString& address) const {
    QString page;
    QString fallback;
    if (const int row = linkOrigins_.Find(address)) {
        page = linkOrigins_.Text(row, 2);
        fallback = linkOrigins_.Text(row, 3);
    }
    const QString referer = settings_.ReadIni(page, "REF", "");
    return referer.isEmpty() ? fallback : referer;
}

bool TransferEngine::HasFreeSlot() const {
    for (int slot = 1; slot <= SlotCount; ++slot) {
        if (slots_.SlotStatus[slot] == 0) {
            return true;
        }
    }
    return false;
}

qint32 TransferEngine::RequestURL(const QString& address) {
    // Both settings reads yield, so the slot is chosen only after them.
    const QString referer = OneLine(RefererFor(address));
    const QString agent = OneLine(settings_.ReadIni("CONF", "AGENT", "ぴこみけ"));

    int slot = 1;
    while (slot <= SlotCount && slots_.SlotStatus[slot] != 0) {
        ++slot;
    }
    if (slot > SlotCount) {
        return -1;
    }

    slots_.SlotStatus[slot] = 1;
    slots_.SlotReferer[slot] = referer;
    rows_.Set(slot, Column::AITLabel, QStringLiteral("使用中"), kInUseColour);
    rows_.Set(slot, Column::ByteLabel, QStringLiteral("? byte"), kInUseColour);
    rows_.Set(slot, Column::URLLabel, address, kInUseColour);
    rows_.SetProgress(slot, {});

    // Built in one piece: it is made for every file.
    const QString header =
        QStringView(u"REFERER: ") % referer % u"\r\nUSER_AGENT: " % agent % u"\r\n\r\n";
    try {
        inets_[slot]->Execute(address, "GET", {}, header);
    } catch (const platform::InetError& error) {
        // Held as a failed transfer, so the dispatcher logs and retries it.
        RecordError(slot, ErrorText(error.Number(), QString::fromStdString(error.what())));
    }
    return slot;
}

}  // namespace transfer
