// The machine's drives: the mounted file systems a user would scan, read from
// /proc/self/mountinfo, with their volume labels, kinds and list captions.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace voluscope::platform {

// What picture a drive gets.
enum class TDriveKind { fixed, removable, network, optical, ram };

struct TDriveEntry {
    std::string mountPoint;     // where the file system is mounted, e.g. "/" or "/media/me/USB"
    std::string fileSystemType; // e.g. "ext4", "nfs4", "fuse.sshfs"
    std::string device;         // the mount source, e.g. "/dev/sda1" or "server:/export"
    std::string label;          // the volume label; empty when it has none
    TDriveKind kind = TDriveKind::fixed;
    std::string caption; // what the drive list shows (driveCaption)
};

// One line of a mountinfo file, its escapes (\040 for a space and so on) decoded.
struct TMountInfoLine {
    std::string root; // the folder of the file system that is mounted (not "/" for a bind mount)
    std::string mountPoint;
    std::string fileSystemType;
    std::string source;
};

// The lines of a mountinfo text in order; malformed lines are skipped.
std::vector<TMountInfoLine> parseMountInfo(std::string_view text);

// True for file systems a user never scans as a drive: kernel interfaces (proc, sysfs, cgroup,
// devpts, ...), and anything mounted below the system's own folders /proc, /sys, /dev and /run
// (except the removable media under /run/media) or the read-only package images under /snap.
bool isPseudoFileSystem(std::string_view fileSystemType, std::string_view mountPoint);

// Network by file-system type (nfs, cifs, sshfs, ...), optical (iso9660, udf), RAM (tmpfs,
// ramfs), removable when mounted under /media or /run/media, fixed otherwise.
TDriveKind driveKindOf(std::string_view fileSystemType, std::string_view mountPoint);

// label + " (" + mount point + ")", or the mount point alone when there is no label.
std::string driveCaption(std::string_view label, std::string_view mountPoint);

// Returns the label of a mount source ("" when none).
using TLabelLookup = std::function<std::string(const std::string& source)>;
// Tells whether a mount point is a folder (bind mounts of single files are not drives).
using TFolderCheck = std::function<bool(const std::string& path)>;

// The drives of a mountinfo text in the order the kernel lists them, pseudo file systems and
// non-folders left out. A mount point mounted over again is listed once, at its first
// position, with the file system that is visible now (the last one).
std::vector<TDriveEntry> listDrives(std::string_view mountInfo, const TLabelLookup& labelOf,
                                    const TFolderCheck& isFolder);

// Labels of the block devices from a folder of links named by label (udev's
// /dev/disk/by-label, names with \xHH escapes): device path with links resolved -> label.
std::map<std::string, std::string> readDiskLabels(const std::string& byLabelFolder = "/dev/disk/by-label");

// The drives of this machine now: /proc/self/mountinfo with the labels of /dev/disk/by-label.
// Empty when the mount table cannot be read.
std::vector<TDriveEntry> readDrives();

} // namespace voluscope::platform
