#pragma once

// Sets up the process environment that the browser engine reads when it
// starts, so that it runs without a display, as root, from cron and with a
// small /dev/shm. Call before the application object exists; a variable the
// user set already is kept.
void PrepareEngineEnvironment();
