// The geometry of a drive root's file system, read once when the root is opened.
#pragma once

#include <cstdint>
#include <string>

namespace voluscope {

struct TDriveInfo {
    // Reads the file system mounted at `mountPoint` (statvfs): a cluster is one fragment,
    // counted as one sector of fragment size. Every field is 0 when the query fails, so
    // that no rounding happens and the capacity reads 0.
    explicit TDriveInfo(const std::string& mountPoint);

    uint64_t totalClusters = 0;
    uint64_t freeClusters = 0;
    uint64_t bytesPerSector = 0;
    uint64_t sectorsPerCluster = 0;
    uint64_t clusterSize = 0; // sectorsPerCluster x bytesPerSector
    uint64_t totalBytes = 0;  // totalClusters x clusterSize
};

} // namespace voluscope
