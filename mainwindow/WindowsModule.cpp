#include "mainwindow/WindowsModule.h"

#include <QString>
#include <filesystem>
#include <system_error>

#include <dlfcn.h>

#include "mainwindow/Headless.h"

namespace mainwindow {

int RunWithWindows(int argc, char* argv[]) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = program.parent_path();
    // Beside the program in the build tree; where it is installed otherwise.
    const std::filesystem::path candidates[] = {
        folder / kWindowsModuleName,
        (folder / PIKOMIKE_INSTALLED_WINDOWS_MODULE).lexically_normal(),
    };
    QString failures;
    for (const std::filesystem::path& candidate : candidates) {
        std::error_code missing;
        if (error || !std::filesystem::exists(candidate, missing)) {
            continue;
        }
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            failures += QString::fromLocal8Bit(::dlerror()) + "\n";
            continue;
        }
        using Entry = int (*)(int, char*[]);
        if (const auto entry = reinterpret_cast<Entry>(::dlsym(module, kWindowsEntryName))) {
            return entry(argc, argv);
        }
        failures += QString::fromLocal8Bit(::dlerror()) + "\n";
    }
    PrintText(stderr, QStringLiteral("ウィンドウを開けません: %1 が見つからないか読み込めません\n")
                              .arg(QString::fromLatin1(kWindowsModuleName)) +
                          failures);
    return 1;
}

}  // namespace mainwindow
