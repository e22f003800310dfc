// Mount points and volume figures (the drive roots of the program).
#pragma once

#include <cstdint>
#include <string>

namespace voluscope::platform {

struct TVolumeGeometry {
    uint64_t clusterSize = 0; // fragment size of the file system
    uint64_t totalBytes = 0;  // blocks x fragment size
    uint64_t freeBytes = 0;   // all free blocks x fragment size (not the unprivileged figure)
};

// True when `path` is the root "/" or a directory whose device differs from its parent's
// (or that the kernel flags as a mount root).
bool isMountPoint(const std::string& path);

// statvfs figures of the file system holding `path`; zeros when the query fails.
TVolumeGeometry queryVolume(const std::string& path);

// Free bytes of the volume holding `path`, queried now; 0 when the query fails.
int64_t queryFreeBytes(const std::string& path);

} // namespace voluscope::platform
