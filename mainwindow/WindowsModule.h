#pragma once

namespace mainwindow {

// The file name of the module that holds the windows, and the name of its
// entry point: int(int argc, char* argv[]), the whole run with windows.
inline constexpr char kWindowsModuleName[] = "pikomike-windows.so";
inline constexpr char kWindowsEntryName[] = "pikomike_run_with_windows";

// Loads the windows' module, from beside the program or from where it is
// installed, and runs the program with windows in it. 1 with a message on
// standard error when the module cannot be loaded.
int RunWithWindows(int argc, char* argv[]);

}  // namespace mainwindow
