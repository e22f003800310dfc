// Step-by-step opening below a root: openat per name, never following links, never
// leaving the root's file system.
#include "platform/folderBeneath.h"

#include "platform/directoryReader.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace voluscope::platform {

UniqueFd openFolderBeneath(const std::string& rootPath, const std::vector<std::string>& names) {
    const UniqueFd root(::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) {
        return {};
    }
    std::string relativePath;
    for (const std::string& name : names) {
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
            errno = EINVAL; // one real component each
            return {};
        }
        if (!relativePath.empty()) {
            relativePath += '/';
        }
        relativePath += name;
    }
    return openFolderBelow(root.get(), relativePath);
}

namespace {

// The name-by-name walk of openFolderBeneath from an open root.
UniqueFd openFolderStepwise(int rootFd, const std::string& relativePath) {
    struct stat rootInfo {};
    if (::fstat(rootFd, &rootInfo) != 0) {
        return {};
    }
    UniqueFd folder(::openat(rootFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (size_t start = 0; folder.valid() && start < relativePath.size();) {
        size_t end = relativePath.find('/', start);
        end = end == std::string::npos ? relativePath.size() : end;
        const std::string name = relativePath.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == "." || name == "..") {
            errno = EINVAL; // one real component each
            return {};
        }
        UniqueFd next(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!next.valid() || ::fstat(next.get(), &info) != 0) {
            return {};
        }
        if (info.st_dev != rootInfo.st_dev) {
            errno = EXDEV;
            return {};
        }
        folder = std::move(next);
    }
    return folder;
}

} // namespace

UniqueFd openFolderBelow(int rootFd, const std::string& relativePath) {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS;
    const char* path = relativePath.empty() ? "." : relativePath.c_str();
    const long fd = ::syscall(SYS_openat2, rootFd, path, &how, sizeof how);
    if (fd >= 0) {
        return UniqueFd(static_cast<int>(fd));
    }
    // ENOSYS before Linux 5.6; EPERM where a sandbox filters the call; EAGAIN when a rename
    // elsewhere raced the lookup (the walk by names does not mind); EXDEV for any mount on
    // the way, where the walk by names refuses only another file system (a bind mount of the
    // root's own is scanned like any folder).
    if (errno != ENOSYS && errno != EPERM && errno != EAGAIN && errno != EXDEV) {
        return {};
    }
    return openFolderStepwise(rootFd, relativePath);
}

int queryFileInfoAt(int folderFd, const std::string& name, TFindData& out) {
    struct statx folderInfo {};
    if (::statx(folderFd, "", AT_EMPTY_PATH, STATX_TYPE, &folderInfo) != 0) {
        return errno;
    }
    if (!DirectoryReader::inspect(folderFd, deviceOf(folderInfo), name.c_str(), DT_UNKNOWN, out)) {
        return ENOENT;
    }
    out.name = {}; // `name` is the caller's
    return 0;
}

} // namespace voluscope::platform
