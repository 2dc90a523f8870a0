#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <csignal>
#include <functional>

// Runs `write` in a child process that cannot change the folder's files (it
// runs as another user on a read-only folder when we are root, or under a
// file-size limit of 0 bytes otherwise) and returns what `write` returned.
inline bool InRestrictedChild(const QString& folder, const std::function<bool()>& write) {
    const pid_t pid = fork();
    if (pid == 0) {
        ::chmod(folder.toLocal8Bit().constData(), 0555);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(2);
        }
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, 0};
        setrlimit(RLIMIT_FSIZE, &none);
        _exit(write() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ::chmod(folder.toLocal8Bit().constData(), 0700);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 2) << "could not drop privileges";
    return WEXITSTATUS(status) == 1;
}
