// Reading an open folder's path from /proc, without taking a deleted folder's
// "<path> (deleted)" for a name.
#include "platform/descriptorPath.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

namespace voluscope::platform {

namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

std::string folderPathOfDescriptor(int fd) {
    struct stat before {};
    if (::fstat(fd, &before) != 0 || before.st_nlink == 0 || !S_ISDIR(before.st_mode)) {
        return {};
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char buffer[PATH_MAX + 1];
    const ssize_t length = ::readlink(link, buffer, PATH_MAX);
    if (length <= 0 || buffer[0] != '/') {
        return {};
    }
    std::string path(buffer, static_cast<size_t>(length));
    if (!endsWith(path, kDeletedSuffix)) {
        return path;
    }
    // Deleted after the check above, or really named so: only the second still has links
    // and is found under that path.
    struct stat after {};
    struct stat named {};
    if (::fstat(fd, &after) != 0 || after.st_nlink == 0 || ::lstat(path.c_str(), &named) != 0 ||
        named.st_dev != after.st_dev || named.st_ino != after.st_ino) {
        return {};
    }
    return path;
}

} // namespace voluscope::platform
