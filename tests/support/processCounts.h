// What this process holds, counted from /proc: threads, descriptors, inotify watches.
// Tests compare the counts before and after to find leaks.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>

namespace voluscope::testing {

inline size_t countEntries(const char* folder) {
    size_t count = 0;
    if (DIR* directory = ::opendir(folder)) {
        while (const dirent* entry = ::readdir(directory)) {
            count += entry->d_name[0] != '.';
        }
        ::closedir(directory);
    }
    return count;
}

inline size_t threadCount() {
    return countEntries("/proc/self/task");
}

inline size_t descriptorCount() {
    return countEntries("/proc/self/fd");
}

// inotify watches of this process: the "inotify wd:" lines of every descriptor's fdinfo.
inline size_t inotifyWatchCount() {
    size_t count = 0;
    DIR* directory = ::opendir("/proc/self/fdinfo");
    if (!directory) {
        return 0;
    }
    while (const dirent* entry = ::readdir(directory)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream info(std::string("/proc/self/fdinfo/") + entry->d_name);
        std::string line;
        while (std::getline(info, line)) {
            count += line.rfind("inotify wd:", 0) == 0;
        }
    }
    ::closedir(directory);
    return count;
}

// The system's limit of queued change events per inotify instance (16384 when unreadable).
inline int inotifyQueueLimit() {
    int limit = 16384;
    if (std::FILE* file = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
        if (std::fscanf(file, "%d", &limit) != 1) {
            limit = 16384;
        }
        std::fclose(file);
    }
    return limit;
}

} // namespace voluscope::testing
