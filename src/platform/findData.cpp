// Attribute synthesis: Windows attribute bits from what Linux reports for a file.
#include "platform/findData.h"

#include "platform/clock.h"
#include "platform/fileAttributes.h"

namespace voluscope::platform {

namespace {

// Translates a statx result into a TFindData record with attribute bits, FILETIME stamps, sizes
// and link count. The file type picks the base attributes first; permissions, the name and the
// kernel's attribute flags then add further bits independently. Fields the kernel did not report
// must be recognised through the statx masks, and missing times become 0.
uint64_t fileTimeOf(const struct statx_timestamp& stamp) {
    return fileTimeFromUnix(stamp.tv_sec, stamp.tv_nsec);
}

} // namespace

void fillFindData(const struct statx& info, std::string_view name, uint64_t parentDevice, TFindData& out) {
    out.name = name;
    uint32_t attributes = 0;
    const mode_t type = info.stx_mode & S_IFMT;
    // stx_blocks counts 512-byte units whatever the file system's own block size is.
    const int64_t allocated = static_cast<int64_t>(info.stx_blocks) * 512;
    const int64_t length = static_cast<int64_t>(info.stx_size);
    if (type == S_IFDIR) {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
        // An attribute bit means something only when stx_attributes_mask marks it as supported;
        // otherwise a clear bit would just mean unknown.
        const bool kernelSaysMountRoot = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                                         (info.stx_attributes & STATX_ATTR_MOUNT_ROOT);
        const bool otherDevice = parentDevice != ~uint64_t{0} && deviceOf(info) != parentDevice;
        if (kernelSaysMountRoot || otherDevice) {
            attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        }
    } else if (type == S_IFREG) {
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
        // A 1 MiB file with 8 blocks occupies 4096 bytes and counts as sparse; an empty file does
        // not, as 0 < 0 is false.
        if (allocated < length) {
            attributes |= FILE_ATTRIBUTE_SPARSE_FILE;
        }
    } else if (type == S_IFLNK) {
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    } else {
        attributes |= FILE_ATTRIBUTE_SYSTEM;
    }
    // Only the owner's write bit decides, not whether this process may write.
    if ((info.stx_mode & S_IWUSR) == 0) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    if (!name.empty() && name.front() == '.') {
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    if (info.stx_attributes & info.stx_attributes_mask & STATX_ATTR_COMPRESSED) {
        attributes |= FILE_ATTRIBUTE_COMPRESSED;
    }
    if (info.stx_attributes & info.stx_attributes_mask & STATX_ATTR_ENCRYPTED) {
        attributes |= FILE_ATTRIBUTE_ENCRYPTED;
    }
    out.attributes = attributes;
    out.creationTime = (info.stx_mask & STATX_BTIME) ? fileTimeOf(info.stx_btime) : 0;
    out.lastAccessTime = (info.stx_mask & STATX_ATIME) ? fileTimeOf(info.stx_atime) : 0;
    out.lastWriteTime = (info.stx_mask & STATX_MTIME) ? fileTimeOf(info.stx_mtime) : 0;
    out.size = type == S_IFDIR ? 0 : length;
    out.allocatedSize = allocated;
    // A directory's link count can exceed 1 without any hard links, so only regular files report
    // theirs.
    out.linkCount = type == S_IFREG && info.stx_nlink > 1 ? info.stx_nlink : 1;
    out.inode = info.stx_ino;
}

} // namespace voluscope::platform
