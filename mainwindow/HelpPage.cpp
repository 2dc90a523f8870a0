/*
 * Builds the help page's local file address from two existence checks made afresh on each call, so
 * a page added while the program runs is found next time.
 */
#include "mainwindow/HelpPage.h"

#include <QDir>
#include <QFileInfo>

namespace mainwindow {

QUrl HelpPageUrl(const QString& programFolder) {
    const QDir folder(programFolder);
    const QString beside = folder.absoluteFilePath(QStringLiteral("help.html"));
    const QString installed =
        QDir::cleanPath(folder.absoluteFilePath(QStringLiteral(PIKOMIKE_INSTALLED_HELP_PAGE)));
    const bool onlyInstalled = !QFileInfo::exists(beside) && QFileInfo::exists(installed);
    return QUrl::fromLocalFile(onlyInstalled ? installed : beside);
}

}  // namespace mainwindow
