// Step-by-step opening below a root: openat per name, never following links, never
// leaving the root's file system.
#include "platform/folderBeneath.h"

#include "platform/directoryReader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace voluscope::platform {

UniqueFd openFolderBeneath(const std::string& rootPath, const std::vector<std::string>& names) {
    UniqueFd folder(::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        return {};
    }
    struct stat rootInfo {};
    if (::fstat(folder.get(), &rootInfo) != 0) {
        return {};
    }
    for (const std::string& name : names) {
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
            errno = EINVAL; // one real component each
            return {};
        }
        UniqueFd next(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            return {};
        }
        struct stat info {};
        if (::fstat(next.get(), &info) != 0) {
            return {};
        }
        if (info.st_dev != rootInfo.st_dev) {
            errno = EXDEV; // a mount point: scans never cross into another file system
            return {};
        }
        folder = std::move(next);
    }
    return folder;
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
