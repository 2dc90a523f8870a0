// The program links no window library: a run with windows loads them with
// the windows' module, and a run without windows never does.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "PikomikeProcess.h"

namespace {

// The files mapped into the running process `pid`.
QString MappedFiles(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(maps.readAll()) : QString();
}

// Starts the program on `folder` and waits until it holds the folder's lock,
// which both modes take once they are set up.
bool StartHoldingTheLock(QProcess& process, const TempFolder& folder, const QStringList& extra,
                         const QProcessEnvironment& environment) {
    process.setProgram(PIKOMIKE_EXECUTABLE);
    process.setArguments(QStringList{"--folder", folder.Path()} + extra);
    process.setProcessEnvironment(environment);
    process.start();
    if (!process.waitForStarted()) {
        return false;
    }
    for (int i = 0; i < 2000 && !folder.Exists("pikomike.lock"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The lock file is made before it is locked; the windows come after.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return folder.Exists("pikomike.lock") && process.state() == QProcess::Running;
}

TEST(ProgramStart, OnlyARunWithWindowsLoadsTheWindowLibraries) {
    const struct {
        const char* what;
        QStringList arguments;
        bool windows;
    } cases[] = {
        {"with windows", {}, true},
        {"headless", {"--headless"}, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        TempFolder folder;
        // A run without windows ends at once without a page.
        RegisterPage(folder, "Nowhere", "http://127.0.0.1:1/", "60");
        QProcessEnvironment environment = EnvironmentWithoutDisplay();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess process;
        ASSERT_TRUE(StartHoldingTheLock(process, folder, each.arguments, environment))
            << process.readAllStandardError().toStdString();
        const QString mapped = MappedFiles(process.processId());
        EXPECT_TRUE(mapped.contains("libQt6Core")) << mapped.toStdString();
        EXPECT_EQ(mapped.contains("pikomike-windows.so"), each.windows);
        EXPECT_EQ(mapped.contains("libQt6Widgets"), each.windows);
        EXPECT_EQ(mapped.contains("libQt6Gui"), each.windows);
        process.terminate();
        process.waitForFinished();
    }
}

// A program whose module is missing says so and ends; without windows it
// runs as ever.
TEST(ProgramStart, WithoutItsModuleTheProgramSaysSoAndRunsOnlyWithoutWindows) {
    QTemporaryDir programFolder;
    const QString copy = programFolder.filePath("pikomike");
    ASSERT_TRUE(QFile::copy(PIKOMIKE_EXECUTABLE, copy));
    TempFolder folder;
    QProcess process;
    process.setProgram(copy);
    process.setArguments({"--folder", folder.Path()});
    QProcessEnvironment environment = EnvironmentWithoutDisplay();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.start();
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(QString::fromLocal8Bit(process.readAllStandardError())
                    .contains("ウィンドウを開けません: pikomike-windows.so"));
    EXPECT_FALSE(folder.Exists("pikomike.lock"));

    process.setArguments({"--once", "--folder", folder.Path()});
    process.start();
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(folder.Exists("pikomike.lock"));
}

}  // namespace
