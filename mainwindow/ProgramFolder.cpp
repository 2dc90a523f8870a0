/*
 * Settles where the program's files go by trying the given folder, the program's own and the
 * user's data folder, in that order.
 */
#include "mainwindow/ProgramFolder.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>

namespace mainwindow {

namespace {

bool IsInstalled(const QString& programDir) {
    const QDir dir(programDir);
    // For /usr/bin this looks for the folder /usr/share/pikomike; both tests must hold.
    return dir.dirName() == QLatin1String("bin") &&
           QFileInfo(dir.filePath("../share/pikomike")).isDir();
}

bool IsWritable(const QString& folder) {
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

}  // namespace

FolderChoice ChooseProgramFolder(const QString& givenFolder, const QString& programDir,
                                 const QString& dataHome) {
    if (!givenFolder.isEmpty()) {
        // A given folder is taken as it is, neither checked nor made here.
        return {givenFolder, {}};
    }
    if (!IsInstalled(programDir) && IsWritable(programDir)) {
        return {programDir, {}};
    }
    const QString folder = QDir(dataHome).filePath("pikomike");
    if (!QDir().mkpath(folder)) {
        return {{}, QStringLiteral("ファイルを置くフォルダを作れませんでした: ") + folder};
    }
    return {folder,
            QStringLiteral("設定・ページリスト・ダウンロードは次のフォルダに置きます: ") + folder};
}

QString UserDataHome() {
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset variable reads as empty, which is not absolute, so it takes the fallback too.
    return QDir::isAbsolutePath(dataHome) ? dataHome : QDir::home().filePath(".local/share");
}

}  // namespace mainwindow
