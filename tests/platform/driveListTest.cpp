// The drive list: mountinfo parsing, pseudo file systems left out, kinds, labels and captions.
#include "platform/driveList.h"

#include "support/tempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace voluscope::platform;

namespace {

// Feeds fixed text in the kernel's mountinfo format to the drive list, so that filtering, kinds
// and captions do not depend on the machine running the test. listDrives takes the text plus two
// lookups, one from device to label and one telling whether a path is a folder, and sampleDrives
// supplies both for this table. Other tests take the steps singly: the pseudo file system filter,
// the line parser and the label folder. The last test alone reads the real mounts. In each valid
// line the fields before the lone "-" end with a varying number of tags, and the type and source
// follow it.
const char* const kMountInfo = "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
                               "22 27 0:21 / /sys rw,relatime - sysfs sysfs rw\n"
                               "23 27 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw,size=100k\n"
                               "25 23 0:23 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
                               "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
                               "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
                               "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
                               "40 27 0:40 / /run rw,nosuid shared:5 - tmpfs tmpfs rw\n"
                               "41 40 0:41 / /run/user/1000 rw,nosuid - tmpfs tmpfs rw\n"
                               "42 41 0:42 / /run/user/1000/doc rw - fuse.portal portal rw\n"
                               "50 27 8:1 / /home rw,relatime shared:7 master:2 - ext4 /dev/sda3 rw\n"
                               "51 27 8:17 / /media/me/My\\040Stick rw - vfat /dev/sdb1 rw\n"
                               "52 40 8:18 / /run/media/me/CARD rw - exfat /dev/sdb2 rw\n"
                               "53 27 11:0 / /media/me/DVD ro - iso9660 /dev/sr0 ro\n"
                               "54 27 0:50 / /mnt/share rw - cifs //server/share rw\n"
                               "55 27 0:51 / /mnt/nas rw - nfs4 nas:/export rw\n"
                               "56 27 0:52 / /mnt/box rw - fuse.sshfs me@box: rw\n"
                               "57 27 0:53 / /tmp rw - tmpfs tmpfs rw\n"
                               "58 27 7:3 / /snap/core/123 ro - squashfs /dev/loop3 ro\n"
                               "59 27 0:54 / /proc/sys/fs/binfmt_misc rw - binfmt_misc binfmt_misc rw\n"
                               "60 27 254:0 /docker/hosts /etc/hosts rw - ext4 /dev/sda2 rw\n"
                               "garbage line without the separator\n";

// Two devices get a label and the rest an empty one, which makes their caption the bare mount
// point. The folder lookup refuses /etc/hosts, a single file mounted from the ext4 root disk: its
// type and place look like a real drive, so this lookup is what keeps it out.
std::vector<TDriveEntry> sampleDrives() {
    const auto labelOf = [](const std::string& source) -> std::string {
        return source == "/dev/sda3" ? "Home" : source == "/dev/sdb1" ? "My Stick" : "";
    };
    const auto isFolder = [](const std::string& path) { return path != "/etc/hosts"; };
    return listDrives(kMountInfo, labelOf, isFolder);
}

} // namespace

TEST(DriveList, ListsRealFileSystemsInKernelOrderWithKindsAndCaptions) {
    struct Expected {
        const char* mountPoint;
        TDriveKind kind;
        const char* caption;
    };
    // Nine of the sample's lines remain, in the order of the text and not sorted by name. /tmp
    // stays as a RAM drive although /run and /dev/shm, also tmpfs, are dropped. The sshfs mount
    // stays as a network drive while the other fuse mount, under /run/user, goes.
    const Expected expected[] = {
        {"/", TDriveKind::fixed, "/"},
        {"/home", TDriveKind::fixed, "Home (/home)"},
        {"/media/me/My Stick", TDriveKind::removable, "My Stick (/media/me/My Stick)"},
        {"/run/media/me/CARD", TDriveKind::removable, "/run/media/me/CARD"},
        {"/media/me/DVD", TDriveKind::optical, "/media/me/DVD"},
        {"/mnt/share", TDriveKind::network, "/mnt/share"},
        {"/mnt/nas", TDriveKind::network, "/mnt/nas"},
        {"/mnt/box", TDriveKind::network, "/mnt/box"},
        {"/tmp", TDriveKind::ram, "/tmp"},
    };
    const std::vector<TDriveEntry> drives = sampleDrives();
    // Must stop the test on a mismatch, because the loop indexes expected by the number of drives
    // found.
    ASSERT_EQ(drives.size(), std::size(expected));
    for (size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].mountPoint, expected[i].mountPoint) << i;
        EXPECT_EQ(drives[i].kind, expected[i].kind) << expected[i].mountPoint;
        EXPECT_EQ(drives[i].caption, expected[i].caption) << expected[i].mountPoint;
    }
    // Index 1 is the /home line, whose two tags "shared:7 master:2" must be skipped to reach the
    // type and device.
    EXPECT_EQ(drives[1].device, "/dev/sda3");
    EXPECT_EQ(drives[1].fileSystemType, "ext4");
    EXPECT_EQ(drives[1].label, "Home");
}

TEST(DriveList, PseudoFileSystemsAndSystemFoldersAreNotDrives) {
    struct Case {
        const char* type;
        const char* mountPoint;
        bool pseudo;
    };
    // Type and place both count. A tmpfs is pseudo at /dev/shm but not at /tmp, and /run/media is
    // kept while /run/user is not. "/processes" and "/dev2" show that a system folder matches
    // whole path components, not just leading characters. An overlay at "/" is kept, as that is
    // the usual root inside a container.
    const Case cases[] = {
        {"proc", "/proc", true},
        {"sysfs", "/sys", true},
        {"cgroup2", "/sys/fs/cgroup", true},
        {"devpts", "/dev/pts", true},
        {"tmpfs", "/dev/shm", true},
        {"tmpfs", "/run/user/1000", true},
        {"autofs", "/mnt/auto", true},
        {"fuse.gvfsd-fuse", "/home/me/.gvfs", true},
        {"squashfs", "/snap/core/1", true},
        {"ext4", "/", false},
        {"ext4", "/srv/data", false},
        {"vfat", "/run/media/me/CARD", false},
        {"tmpfs", "/tmp", false},
        {"ext4", "/processes", false},
        {"ext4", "/dev2", false},
        {"overlay", "/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isPseudoFileSystem(c.type, c.mountPoint), c.pseudo) << c.type << " " << c.mountPoint;
    }
}

TEST(DriveList, AMountPointMountedOverIsListedOnceWithWhatIsVisibleNow) {
    const char* const text = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                             "2 1 8:2 / /data rw - ext4 /dev/sda2 rw\n"
                             "3 1 8:3 / /backup rw - ext4 /dev/sda3 rw\n"
                             "4 2 8:4 / /data rw - xfs /dev/sda4 rw\n";
    const std::vector<TDriveEntry> drives = listDrives(
        text, [](const std::string&) { return std::string(); }, [](const std::string&) { return true; });
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[1].mountPoint, "/data");
    EXPECT_EQ(drives[1].device, "/dev/sda4");
    EXPECT_EQ(drives[1].fileSystemType, "xfs");
    EXPECT_EQ(drives[2].mountPoint, "/backup");
}

// The kernel writes special characters as a backslash and three octal digits: \040 is a space,
// \011 a tab, \134 a backslash. Fields have to be split at spaces before decoding, or "/mnt/a b"
// would fall apart into two fields.
TEST(DriveList, MountInfoEscapesAreDecoded) {
    const std::vector<TMountInfoLine> lines =
        parseMountInfo("7 1 8:1 /sub\\134dir /mnt/a\\040b\\011c rw master:3 - ext4 /dev/disk\\040x rw\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].root, "/sub\\dir");
    EXPECT_EQ(lines[0].mountPoint, "/mnt/a b\tc");
    EXPECT_EQ(lines[0].fileSystemType, "ext4");
    EXPECT_EQ(lines[0].source, "/dev/disk x");
}

TEST(DriveList, LabelsComeFromLinksNamedByLabelWithUdevEscapesDecoded) {
    const voluscope::testing::TempTree tree;
    const std::string device = tree.makeFile("dev/sdz1");
    const std::string other = tree.makeFile("dev/sdz2");
    tree.makeFolder("by-label");
    // The link's name holds the literal characters \x20, udev's hexadecimal form of a space,
    // unlike the octal form in mountinfo. Its relative target is resolved from the by-label
    // folder, not from the working directory.
    std::filesystem::create_symlink("../dev/sdz1", tree.path("by-label/My\\x20Disk"));
    std::filesystem::create_symlink(other, tree.path("by-label/BACKUP"));
    std::filesystem::create_symlink("../dev/missing", tree.path("by-label/GONE"));
    const std::map<std::string, std::string> labels = readDiskLabels(tree.path("by-label"));
    // Three links give two labels, since GONE leads to no device and is left out.
    ASSERT_EQ(labels.size(), 2u);
    // Keys are canonical device paths, so the expected path is canonicalised too, in case the
    // temporary folder is itself reached through a link.
    EXPECT_EQ(labels.at(std::filesystem::canonical(device).string()), "My Disk");
    EXPECT_EQ(labels.at(std::filesystem::canonical(other).string()), "BACKUP");
    // A machine without a label folder gives an empty map, not an exception.
    EXPECT_TRUE(readDiskLabels(tree.path("no-such-folder")).empty());
}

TEST(DriveList, ThisMachineListsTheRootButNoKernelInterfaces) {
    const std::vector<TDriveEntry> drives = readDrives();
    const auto listed = [&](const std::string& mountPoint) {
        return std::any_of(drives.begin(), drives.end(),
                           [&](const TDriveEntry& drive) { return drive.mountPoint == mountPoint; });
    };
    EXPECT_TRUE(listed("/"));
    for (const TDriveEntry& drive : drives) {
        for (const char* system : {"/proc", "/sys", "/dev"}) {
            // Searching backwards from position 0 can match only at the start, so a result of 0
            // means the mount point begins with that folder.
            EXPECT_NE(drive.mountPoint.rfind(std::string(system), 0), 0u) << drive.mountPoint;
        }
        EXPECT_NE(drive.fileSystemType, "proc");
        EXPECT_NE(drive.fileSystemType, "sysfs");
        EXPECT_FALSE(drive.caption.empty());
    }
}
