/*
 * Checks two things that ship with the program: the icon in its resources and the help page, which
 * is looked for beside the program and then in the data folder of the same prefix. The help tests
 * use the real build folder and a made-up prefix.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPixmap>

#include "QStringPrinter.h"
#include "TempFolder.h"
#include "mainwindow/HelpPage.h"
#include "mainwindow/ProgramIcon.h"

namespace {

TEST(ProgramIcon, LoadsFromTheExecutablesResources) {
    const QIcon icon = mainwindow::ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    // A pixmap of this size could also be scaled down from a larger image, so the list of sizes is
    // checked as well.
    EXPECT_TRUE(icon.availableSizes().contains(QSize(64, 64)));
    const QPixmap pixmap = icon.pixmap(64, 64);
    EXPECT_EQ(pixmap.size(), QSize(64, 64));
}

TEST(HelpPage, TheBuildPutsItBesideTheProgram) {
    const QUrl url = mainwindow::HelpPageUrl(PIKOMIKE_PROGRAM_FOLDER);
    ASSERT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.toLocalFile(), QDir(PIKOMIKE_PROGRAM_FOLDER).absoluteFilePath("help.html"));
    // The address alone proves little, since HelpPageUrl also returns one when no page exists;
    // opening the file shows that the build put it there.
    QFile page(url.toLocalFile());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    EXPECT_TRUE(text.contains("ぴこみけ ヘルプ"));
    EXPECT_TRUE(text.contains("pikomike help"));
}

// An installed program: <prefix>/bin/pikomike and <prefix>/share/pikomike/help.html.
TEST(HelpPage, AnInstalledProgramFindsItInTheDataFolder) {
    TempFolder prefix;
    ASSERT_TRUE(QDir(prefix.Path()).mkpath("bin"));
    ASSERT_TRUE(QDir(prefix.Path()).mkpath("share/pikomike"));
    const QString bin = prefix.File("bin");
    const QString beside = QDir(bin).absoluteFilePath("help.html");
    const QString installed = QDir(prefix.Path()).absoluteFilePath("share/pikomike/help.html");

    // The three states build on each other, as files are added and none removed. With no page the
    // address beside the program is the fallback, and with both pages that one wins again.
    EXPECT_EQ(mainwindow::HelpPageUrl(bin), QUrl::fromLocalFile(beside)) << "neither";
    prefix.Write("share/pikomike/help.html", "installed");
    EXPECT_EQ(mainwindow::HelpPageUrl(bin), QUrl::fromLocalFile(installed)) << "installed only";
    prefix.Write("bin/help.html", "beside");
    EXPECT_EQ(mainwindow::HelpPageUrl(bin), QUrl::fromLocalFile(beside)) << "both";
}

}  // namespace
