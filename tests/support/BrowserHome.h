#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include "MozLz4Files.h"
#include "TempFolder.h"
#include "platform/browser/ShellWindows.h"

// A temporary home folder for the browser windows. Until Show() is called it
// holds no browser profile, so it gives no collection of windows.
class BrowserHome {
  public:
    // Writes a profile whose session store has one window per item, each
    // with one tab showing the item's address and title.
    void Show(const QList<platform::BrowserWindow>& windows) const {
        QJsonArray sessionWindows;
        for (const platform::BrowserWindow& window : windows) {
            const QJsonObject entry{{"url", window.LocationURL}, {"title", window.LocationName}};
            const QJsonObject tab{{"entries", QJsonArray{entry}}};
            sessionWindows.append(QJsonObject{{"tabs", QJsonArray{tab}}});
        }
        const QByteArray json = QJsonDocument(QJsonObject{{"windows", sessionWindows}}).toJson();
        Write("profiles.ini", "[Profile0]\nName=default\nIsRelative=1\nPath=p.default\n");
        Write("p.default/sessionstore-backups/recovery.jsonlz4", MozLz4(json));
    }

    QString Path() const { return folder_.Path(); }

    // The windows as the program finds them in this home folder.
    auto Source() const {
        return [home = folder_.Path()] { return platform::ShellWindows(home); };
    }

  private:
    void Write(const QString& relativePath, const QByteArray& bytes) const {
        const QString path = folder_.Path() + ".mozilla/firefox/" + relativePath;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(bytes);
        }
    }

    TempFolder folder_;
};
