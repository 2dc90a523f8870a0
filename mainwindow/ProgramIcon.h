#pragma once

#include <QIcon>

namespace mainwindow {

// The program's icon, built into the executable: the windows' icon and the
// tray icon.
QIcon ProgramIcon();

}  // namespace mainwindow
