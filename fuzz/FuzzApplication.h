#pragma once

#include <QCoreApplication>

// The application object that code which runs events (a settings read lets
// pending events run) expects; made on the first input and kept for the
// process's life, under libFuzzer and the replay main alike.
inline void EnsureApplication() {
    static int argc = 1;
    static char name[] = "pikomike-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}
