// What a directory entry or a file-information query reports about one file: the
// counterpart of a WIN32_FIND_DATA record, built from statx without following links.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string_view>

namespace voluscope::platform {

struct TFindData {
    std::string_view name;     // the entry's own name; valid until the reader moves on
    uint32_t attributes = 0;   // synthesised FILE_ATTRIBUTE_* bits
    uint32_t linkCount = 1;    // hard links of a regular file; 1 for everything else
    uint64_t creationTime = 0; // FILETIME; 0 when the file system keeps no birth time
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
    int64_t size = 0;          // logical length in bytes (0 for directories)
    int64_t allocatedSize = 0; // bytes the file occupies on disk (blocks x 512)
    uint64_t inode = 0;        // the inode number, which the names of a hard-linked file share
};

// Fills `out` (all but the name) from a statx result. `name` decides the hidden bit;
// `parentDevice` (major << 32 | minor, or ~0 when unknown) lets a directory on another
// device count as a mount point where the kernel does not flag mount roots itself.
void fillFindData(const struct statx& info, std::string_view name, uint64_t parentDevice, TFindData& out);

// The statx fields every query asks for.
inline constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE |
                                       STATX_BLOCKS | STATX_ATIME | STATX_MTIME | STATX_BTIME;

inline uint64_t deviceOf(const struct statx& info) {
    return (static_cast<uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor;
}

} // namespace voluscope::platform
