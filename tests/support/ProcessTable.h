#pragma once

// The machine's processes as /proc shows them, for tests and benchmarks that
// look for what a program started.

#include <dirent.h>
#include <sys/types.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

struct ProcessInfo {
    pid_t ppid = 0;
    std::string comm;
    char state = '?';
};

// Every process on the machine by id, from /proc/<pid>/stat.
inline std::map<pid_t, ProcessInfo> AllProcesses() {
    std::map<pid_t, ProcessInfo> processes;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return processes;
    }
    while (const dirent* entry = ::readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;  // gone meanwhile
        }
        // "pid (comm) state ppid ..."; the command may hold spaces and
        // parentheses, so it ends at the last ')'.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open) {
            continue;
        }
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 2) {
            continue;
        }
        processes[pid] = {pid_t(fields[1].toInt()),
                          line.mid(open + 1, close - open - 1).toStdString(),
                          fields[0].isEmpty() ? '?' : fields[0][0]};
    }
    ::closedir(proc);
    return processes;
}

// `root` and every process below it.
inline std::vector<pid_t> Tree(const std::map<pid_t, ProcessInfo>& processes, pid_t root) {
    std::multimap<pid_t, pid_t> children;
    for (const auto& [pid, info] : processes) {
        children.emplace(info.ppid, pid);
    }
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto [begin, end] = children.equal_range(tree[i]);
        for (auto it = begin; it != end; ++it) {
            tree.push_back(it->second);
        }
    }
    return tree;
}
