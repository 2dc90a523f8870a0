// Reads keys from a settings file that holds 500 registered pages and prints
// the time per read. The file is kept parsed while its identity stays the
// same, so a change made between two reads is still seen; the run checks
// that too.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

#include "storage/SettingsFile.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const storage::SettingsFile settings(dir.path(), "pikomike");
    constexpr int kPages = 500;
    constexpr int kReads = 10000;

    for (const auto& [key, value] :
         {std::pair{"TIMEOUT", "10"}, {"AGENT", "ぴこみけ"}, {"EXT", "jpg jpe jpeg png gif zip"}}) {
        settings.WriteIni("CONF", key, value);
    }
    for (int i = 0; i < kPages; ++i) {
        const QString name = QStringLiteral("ページ %1").arg(i);
        const QString address =
            QStringLiteral("http://gallery%1.example.jp/pics/index.html").arg(i);
        settings.WriteIni(name, "URL", address);
        settings.WriteIni(name, "INTERVAL", "10");
        settings.WriteIni(address, "REF", "http://example.jp/");
        settings.WriteIni(address, "URL", name);
    }
    const qint64 fileSize = QFileInfo(settings.Path()).size();

    int stale = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kReads; ++i) {
        const int page = (i * 37) % kPages;  // spread over the whole file
        const QString address =
            QStringLiteral("http://gallery%1.example.jp/pics/index.html").arg(page);
        if (settings.ReadIni(address, "REF", "").isEmpty()) {
            ++stale;
        }
    }
    const double msPerRead = timer.nsecsElapsed() / 1e6 / kReads;

    // A change between two reads must show in the next read.
    for (int i = 0; i < 100; ++i) {
        settings.WriteIni("CONF", "TIMEOUT", QString::number(i));
        if (settings.ReadIni("CONF", "TIMEOUT", "") != QString::number(i)) {
            ++stale;
        }
    }

    std::printf("settings file: %d pages, %lld bytes\n", kPages, static_cast<long long>(fileSize));
    std::printf("ReadIni: %d reads, %.4f ms per read (goal: under 0.5 ms)\n", kReads, msPerRead);
    std::printf("reads that missed the file's current content: %d\n", stale);
    return stale == 0 ? 0 : 1;
}
