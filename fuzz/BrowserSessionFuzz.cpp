// Fuzz target of the browser session files. The input is a form choice and a
// profiles.ini text, each ending in a NUL, then the session: the session
// file's bytes as they stand, or the JSON that a browser compresses into it.
// The files are put into a home folder and its browser windows read; the
// target asserts that a session file is decoded to exactly the size it
// announces and that a readable session gives one item per window at most.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "MozLz4Files.h"
#include "TempFolder.h"
#include "platform/browser/MozLz4.h"
#include "platform/browser/ShellWindows.h"

namespace {

const QString kProfiles = QStringLiteral(".mozilla/firefox/profiles.ini");
const QString kSession =
    QStringLiteral(".mozilla/firefox/fuzz.default/sessionstore-backups/recovery.jsonlz4");
const QByteArray kDefaultProfiles = "[Profile0]\nName=default\nIsRelative=1\nPath=fuzz.default\n";

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TempFolder home;

    FuzzInput input(data, size);
    const bool compress = input.Choice() % 2 == 1;
    const QByteArray profiles = input.Field();
    const QByteArray session = input.Rest();
    const QByteArray file = compress ? MozLz4(session) : session;

    const std::optional<QByteArray> decoded = platform::DecodeMozLz4(file);
    if (compress) {
        FUZZ_CHECK(decoded == session);
    }
    if (decoded) {
        FUZZ_CHECK(qFromLittleEndian<quint32>(file.constData() + 8) == decoded->size());
    }

    WriteFile(home.File(kProfiles), profiles.isEmpty() ? kDefaultProfiles : profiles);
    WriteFile(home.File(kSession), file);
    const std::optional<QList<platform::BrowserWindow>> windows =
        platform::ShellWindows(home.Path());
    if (profiles.isEmpty() && decoded) {
        const QJsonValue listed =
            QJsonDocument::fromJson(*decoded).object().value(QLatin1String("windows"));
        FUZZ_CHECK(windows.has_value() == listed.isArray());
        if (windows) {
            FUZZ_CHECK(windows->size() <= listed.toArray().size());
        }
    }
    return 0;
}
