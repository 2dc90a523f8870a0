/*
 * Makes the icon from a Qt resource path, not from a disk file.
 */
#include "mainwindow/ProgramIcon.h"

namespace mainwindow {

QIcon ProgramIcon() {
    return QIcon(QStringLiteral(":/icons/pikomike.png"));
}

}  // namespace mainwindow
