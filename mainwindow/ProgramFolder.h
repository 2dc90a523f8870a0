#pragma once

#include <QString>

namespace mainwindow {

// The folder the program keeps its files in (settings, page list, history,
// part files and, by default, downloads), and what to tell the user about it.
struct FolderChoice {
    QString folder;  // empty when there is none to use
    QString notice;  // for standard error, once; empty when there is nothing to say
};

// `givenFolder` (--folder) when there is one; else the program's own folder
// `programDir`, as a copy started from its build folder has always used it.
// An installed copy (programDir is a "bin" folder with "../share/pikomike"
// beside it) or one whose folder cannot be written keeps its files in
// `dataHome`/pikomike instead, made when missing.
FolderChoice ChooseProgramFolder(const QString& givenFolder, const QString& programDir,
                                 const QString& dataHome);

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share.
QString UserDataHome();

}  // namespace mainwindow
