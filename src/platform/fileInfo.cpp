// Information about one file by its path.
#include "platform/fileInfo.h"

#include "platform/clock.h"
#include "platform/uniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>

namespace voluscope::platform {

// Answers questions about one file from its path or descriptor using statx and stat. A path query
// first opens the parent folder, then examines the last component relative to that descriptor, so
// the full path never has to fit in one system call. The parent's device also goes to
// fillFindData, which uses it to recognise mount points.
int openParentDirectory(const std::string& path, std::string& leaf) {
    size_t slash = path.find_last_of('/');
    // For "/a/b/" the slash moves from index 4 to 2, giving the leaf "b/", trimmed to "b" below,
    // and the parent "/a".
    while (slash != std::string::npos && slash + 1 == path.size() && slash > 0) {
        slash = path.find_last_of('/', slash - 1); // ignore a trailing separator
    }
    if (slash == std::string::npos) {
        leaf = path;
        return ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    leaf = path.substr(slash + 1);
    if (!leaf.empty() && leaf.back() == '/') {
        leaf.pop_back();
    }
    const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
    // PATH_MAX counts the terminating null, so a parent of exactly that length is already too
    // long.
    if (parent.size() < PATH_MAX) {
        return ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    // Too long for one call: walk it a component at a time.
    UniqueFd current(::open(parent[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    size_t begin = 0;
    while (current.valid() && begin < parent.size()) {
        size_t end = parent.find('/', begin);
        if (end == std::string::npos) {
            end = parent.size();
        }
        // Empty components, from a leading or doubled slash, are skipped because openat fails with
        // ENOENT on an empty name.
        if (end > begin) {
            const std::string component = parent.substr(begin, end - begin);
            current.reset(::openat(current.get(), component.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        begin = end + 1;
    }
    return current.valid() ? current.release() : -1;
}

int queryFileInfo(const std::string& path, TFindData& out) {
    std::string leaf;
    UniqueFd parent(openParentDirectory(path, leaf));
    if (!parent.valid()) {
        return errno;
    }
    struct statx parentInfo {};
    // If the parent cannot be queried, ~0 switches off the device comparison and only the kernel's
    // mount-root flag counts.
    const uint64_t parentDevice = statx(parent.get(), "", AT_EMPTY_PATH, STATX_TYPE, &parentInfo) == 0
                                      ? deviceOf(parentInfo)
                                      : ~uint64_t{0};
    struct statx info {};
    // The path "/" leaves an empty leaf, so the opened folder itself is queried; fillFindData
    // still gets the empty leaf, so "." does not make it hidden.
    const char* name = leaf.empty() ? "." : leaf.c_str();
    if (statx(parent.get(), name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &info) != 0) {
        return errno;
    }
    fillFindData(info, leaf, parentDevice, out);
    out.name = {}; // `leaf` dies with this call
    return 0;
}

uint64_t lastWriteTimeOf(int fd) {
    struct statx info {};
    // A successful statx may still lack the time, hence the mask check.
    if (statx(fd, "", AT_EMPTY_PATH, STATX_MTIME, &info) != 0 || !(info.stx_mask & STATX_MTIME)) {
        return 0;
    }
    return fileTimeFromUnix(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
}

bool isExistingDirectory(const std::string& path) {
    struct stat info {};
    // A dangling link makes stat fail and so yields false.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace voluscope::platform
