#pragma once

#include <QString>
#include <QUrl>

namespace mainwindow {

// The address of the help page shipped with the program: help.html beside
// the executable in `programFolder` (a build), else the installed copy in
// the data folder that an installation puts beside the executable's folder.
// A program found in neither place gets the address beside it, which the
// browser then reports as missing.
QUrl HelpPageUrl(const QString& programFolder);

}  // namespace mainwindow
