#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace platform {

// One open browser window: the address and the title of the page it shows.
struct BrowserWindow {
    QString LocationURL;
    QString LocationName;

    bool operator==(const BrowserWindow&) const = default;
};

// The open windows of the user's Firefox-family browsers, read from the session store of every
// profile under `home` and the configuration folder `configHome` (home/.config when empty);
// nothing when no profile or no readable session file is found ("no collection").
std::optional<QList<BrowserWindow>> ShellWindows(const QString& home,
                                                 const QString& configHome = {});

// The same for the user's own home and XDG configuration folder.
std::optional<QList<BrowserWindow>> ShellWindows();

}  // namespace platform
