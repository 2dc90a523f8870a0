/*
 * Checks which folder the program keeps its files in: the one named by the user, else the
 * program's own, unless that is an installed copy or cannot be written, when it is pikomike under
 * the data home. ChooseProgramFolder gets all its paths as arguments, so its tests leave the
 * environment alone, while UserDataHome is tested by changing it. The last test joins the parts by
 * installing a copy and running it with a home of its own.
 */
#include "mainwindow/ProgramFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

#include "PrivateTmpfs.h"
#include "QStringPrinter.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "storage/PageList.h"
#include "storage/SettingsFile.h"

using mainwindow::ChooseProgramFolder;
using mainwindow::FolderChoice;

TEST(ProgramFolder, ABuildFolderKeepsItsFilesAndAnInstalledCopyUsesTheDataHome) {
    TempFolder root;
    const QString data = root.File("data");
    const QString build = root.File("build");
    const QString installed = root.File("usr/bin");
    const QString lonelyBin = root.File("opt/bin");
    // The folder share/pikomike next to usr/bin is what marks that copy as installed; opt/bin has
    // no such neighbour and keeps its files. The data home is deliberately not made here, as the
    // choice has to create it.
    for (const QString& folder : {build, installed, root.File("usr/share/pikomike"), lonelyBin}) {
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    const QString ours = data + "/pikomike";
    struct Case {
        const char* name;
        QString given;
        QString programDir;
        QString folder;
    };
    const Case cases[] = {
        {"--folder wins", root.File("mine"), installed, root.File("mine")},
        {"started from the build folder", {}, build, build},
        {"installed beside share/pikomike", {}, installed, ours},
        {"a bin folder of its own", {}, lonelyBin, lonelyBin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FolderChoice choice = ChooseProgramFolder(c.given, c.programDir, data);
        EXPECT_EQ(choice.folder, c.folder);
        // Only a folder the user did not name is named to the user.
        EXPECT_EQ(choice.notice.contains(ours), c.folder == ours) << choice.notice.toStdString();
    }
    EXPECT_TRUE(QFileInfo(ours).isDir());  // made when missing
}

TEST(ProgramFolder, AFolderThatCannotBeWrittenGivesWayToTheDataHome) {
    TempFolder root;
    const QString readOnly = root.File("ro");
    // A read-only mount is used because permission bits do not stop root, and mounting needs root
    // in the first place; without it the test is skipped.
    const PrivateTmpfs mount(readOnly, 64, true);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "needs root to mount a read-only folder";
    }
    const FolderChoice choice = ChooseProgramFolder({}, readOnly, root.File("data"));
    EXPECT_EQ(choice.folder, root.File("data") + "/pikomike");

    // A data home that cannot be made either is an error, named.
    const FolderChoice none = ChooseProgramFolder({}, readOnly, readOnly + "/data");
    // The data home lies on the same read-only mount, so no choice is left. An empty folder is the
    // sign of failure, and the notice carries the path that could not be made.
    EXPECT_TRUE(none.folder.isEmpty());
    EXPECT_TRUE(none.notice.contains(readOnly + "/data/pikomike")) << none.notice.toStdString();
}

TEST(ProgramFolder, TheDataHomeFollowsXdgDataHomeWhenItIsAnAbsolutePath) {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/elsewhere/data");
    EXPECT_EQ(mainwindow::UserDataHome(), "/elsewhere/data");
    // A relative value counts for nothing, and the result is the same as with the variable unset.
    qputenv("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(mainwindow::UserDataHome(), QDir::homePath() + "/.local/share");
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(mainwindow::UserDataHome(), QDir::homePath() + "/.local/share");
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. Testing for null keeps the two apart, so later tests find the environment as it
    // was.
    if (!saved.isNull()) {
        qputenv("XDG_DATA_HOME", saved);
    }
}

// The copy `cmake --install` lays out, started as a user would start it from
// the menu: no --folder, a home of its own.
TEST(ProgramFolder, AnInstalledCopyRunsOnTheUsersDataFolder) {
    TestHttpServer server;
    server.Server().Get("/page.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"(<a href="one.jpg">1</a>)", "text/html");
    });
    server.Server().Get("/one.jpg", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("one", "image/jpeg");
    });
    server.Start();

    TempFolder prefix;
    QProcess install;
    // Installs from the finished build into an empty prefix, which gives the copy the bin and
    // share layout that the choice of folder depends on.
    install.start(PIKOMIKE_CMAKE, {"--install", PIKOMIKE_BUILD_DIR, "--prefix", prefix.Path()});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    TempFolder home;
    // This is where the program must look once HOME points here and XDG_DATA_HOME is unset. The
    // page and settings are placed there beforehand, so a run on another folder would not find
    // them.
    const QString data = home.File(".local/share/pikomike");
    ASSERT_TRUE(QDir().mkpath(data));
    storage::PageList(data).AccessPageList({}, {}, "NEW", "Pictures");
    const storage::SettingsFile settings(data, "pikomike");
    ASSERT_TRUE(settings.WriteIni("Pictures", "URL", server.Url("/page.html")));
    ASSERT_TRUE(settings.WriteIni("CONF", "TIMEOUT", "10"));

    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.Path());
    // A value inherited from the tester's session would win over HOME and send the run to that
    // user's real data folder.
    environment.remove("XDG_DATA_HOME");
    run.setProcessEnvironment(environment);
    run.start(prefix.File("bin/pikomike"), {"--once"});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString err = QString::fromUtf8(run.readAllStandardError());
    EXPECT_EQ(run.exitCode(), 0) << err.toStdString();
    // The user named no folder, so the program has to say which one it took.
    EXPECT_TRUE(err.contains(data)) << err.toStdString();
    QStringList saved;
    // The pattern is open at the front because the saved name may have something before one.jpg.
    // Subfolders are not searched, so the file must lie directly in the data folder.
    for (QDirIterator it(data, {"*one.jpg"}, QDir::Files); it.hasNext();) {
        saved << it.next();
    }
    ASSERT_EQ(saved.size(), 1) << QDir(data).entryList().join(' ').toStdString();
    QFile file(saved.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "one");
    // The installed program's own folder must stay free of settings, even though it could be
    // written here.
    EXPECT_FALSE(QFileInfo::exists(prefix.File("bin/pikomike.ini")));
}
