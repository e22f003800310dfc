// Drive geometry from the platform's volume query.
#include "cache/driveInfo.h"

#include "platform/volume.h"

namespace voluscope {

TDriveInfo::TDriveInfo(const std::string& mountPoint) {
    const platform::TVolumeGeometry volume = platform::queryVolume(mountPoint);
    if (volume.clusterSize == 0) {
        return; // the query failed
    }
    bytesPerSector = volume.clusterSize;
    sectorsPerCluster = 1;
    clusterSize = sectorsPerCluster * bytesPerSector;
    totalClusters = volume.totalBytes / clusterSize;
    freeClusters = volume.freeBytes / clusterSize;
    totalBytes = totalClusters * clusterSize;
}

} // namespace voluscope
