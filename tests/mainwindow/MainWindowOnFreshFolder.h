#pragma once

#include "RecordingDialogs.h"
#include "TempFolder.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Session.h"

// A main window on a fresh program folder, its message boxes recorded.
struct Window {
    TempFolder folder;
    RecordingDialogs dialogs;
    mainwindow::Session session{folder.Path(), "pikomike", dialogs};
    mainwindow::Form1 form{session, dialogs};
};
