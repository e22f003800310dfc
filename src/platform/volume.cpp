// Mount points and volume figures.
#include "platform/volume.h"

#include "platform/findData.h"

#include <fcntl.h>
#include <sys/statvfs.h>

namespace voluscope::platform {

// Answers whether a folder is a mount point and how large and how free its file system is.
// isMountPoint trusts the kernel's flag first and compares devices with the parent otherwise;
// queryFreeBytes takes its figure from queryVolume.
bool isMountPoint(const std::string& path) {
    struct statx self {};
    if (statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_TYPE, &self) != 0 || !S_ISDIR(self.stx_mode)) {
        return false;
    }
    // The mask says whether the kernel reports this flag at all. The flag also finds bind mounts,
    // which can share their parent's device.
    if ((self.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (self.stx_attributes & STATX_ATTR_MOUNT_ROOT)) {
        return true;
    }
    std::string parentPath = path;
    // "/mnt/usb/" becomes "/mnt/usb", and "//" becomes "/", which the next test recognises as the
    // root.
    while (parentPath.size() > 1 && parentPath.back() == '/') {
        parentPath.pop_back();
    }
    if (parentPath == "/") {
        return true;
    }
    parentPath += "/..";
    struct statx parent {};
    if (statx(AT_FDCWD, parentPath.c_str(), AT_NO_AUTOMOUNT, STATX_TYPE, &parent) != 0) {
        return false;
    }
    return deviceOf(self) != deviceOf(parent);
}

TVolumeGeometry queryVolume(const std::string& path) {
    struct statvfs info {};
    if (statvfs(path.c_str(), &info) != 0) {
        return {};
    }
    return {info.f_frsize, static_cast<uint64_t>(info.f_blocks) * info.f_frsize,
            static_cast<uint64_t>(info.f_bfree) * info.f_frsize};
}

int64_t queryFreeBytes(const std::string& path) {
    return static_cast<int64_t>(queryVolume(path).freeBytes);
}

} // namespace voluscope::platform
