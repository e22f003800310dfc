// Capturing a shown element's identity and reaching it again before a command acts on it.
#include "view/shownElement.h"

#include "model/fileSystemNode.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace voluscope {

namespace {

// The folder holding the element (from the root) and its entry's status; false when it
// cannot be reached.
bool reach(const TNodeLocation& location, platform::UniqueFd& folder, struct statx& entry) {
    if (location.names.empty()) {
        errno = EINVAL;
        return false;
    }
    TNodeLocation parent = location;
    parent.names.pop_back();
    folder = openLocatedFolder(parent);
    return folder.valid() && ::statx(folder.get(), location.names.back().c_str(), AT_SYMLINK_NOFOLLOW,
                                     STATX_TYPE | STATX_INO | STATX_BTIME, &entry) == 0;
}

uint64_t deviceOf(const struct statx& entry) {
    return (static_cast<uint64_t>(entry.stx_dev_major) << 32) | entry.stx_dev_minor;
}

// Nanoseconds since 1970 of the birth time; 0 where the file system does not report it.
int64_t birthOf(const struct statx& entry) {
    if (!(entry.stx_mask & STATX_BTIME)) {
        return 0;
    }
    return entry.stx_btime.tv_sec * 1000000000LL + entry.stx_btime.tv_nsec;
}

} // namespace

TShownElement captureShownElement(const TFileSystemNode& node) {
    TShownElement element;
    element.location = locateNode(node);
    element.path = node.getFullPath();
    element.folder = node.isFolder();
    platform::UniqueFd folder;
    struct statx entry {};
    if (reach(element.location, folder, entry) && S_ISDIR(entry.stx_mode) == element.folder) {
        element.identified = true;
        element.device = deviceOf(entry);
        element.inode = entry.stx_ino;
        element.birth = birthOf(entry);
    }
    return element;
}

platform::UniqueFd reachShownElement(const TShownElement& element, std::string& refusal) {
    platform::UniqueFd folder;
    struct statx entry {};
    if (!reach(element.location, folder, entry)) {
        const int code = errno;
        refusal = element.path + " cannot be reached from its root without following a link (" +
                  std::strerror(code) + ")";
        return {};
    }
    // An inode number is soon reused: the birth time, where reported, tells two files apart.
    if (!element.identified || deviceOf(entry) != element.device || entry.stx_ino != element.inode ||
        birthOf(entry) != element.birth || S_ISDIR(entry.stx_mode) != element.folder) {
        refusal = element.path + " is no longer the element shown: it was replaced since";
        return {};
    }
    return folder;
}

} // namespace voluscope
