// Parsing of the kernel's mount table and classification of the mounted file systems.
#include "platform/driveList.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace voluscope::platform {

namespace {

// mountinfo writes space, tab, newline and backslash as \ and three octal digits.
std::string decodeOctalEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash that is not followed by three octal digits is copied as it stands. The
        // length test comes first, so the digit test stays inside the text.
        if (text[i] == '\\' && i + 3 < text.size() &&
            std::all_of(text.begin() + i + 1, text.begin() + i + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            // For \040 this gives 0 + 32 + 0 = 32, a space. The index then skips the digits, so a
            // decoded backslash is not read as the start of another escape: \134040 becomes the
            // five characters... \040.
            out += char(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// udev writes unsafe characters of a label (a space, a slash) as \x and two hex digits.
std::string decodeHexEscapes(std::string_view text) {
    // Returns the digit's value, or -1 for a character that is no hex digit.
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) >= 0 &&
            hex(text[i + 3]) >= 0) {
            // For \x2f this gives 2 * 16 + 15 = 47, a slash.
            out += char(hex(text[i + 2]) * 16 + hex(text[i + 3]));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The fields are views into `line`, so they are valid only as long as the text behind it.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (start < line.size()) {
        // After the last space find returns npos, which min turns into the end of the line.
        const size_t end = std::min(line.find(' ', start), line.size());
        // Two spaces in a row give no empty field, so the field positions do not shift.
        if (end > start) {
            fields.push_back(line.substr(start, end - start));
        }
        start = end + 1;
    }
    return fields;
}

bool isAtOrBelow(std::string_view path, std::string_view folder) {
    // The slash test keeps "/devices" from counting as below "/dev". `folder` is given without a
    // trailing slash.
    return path == folder || (path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
                              path[folder.size()] == '/');
}

} // namespace

std::vector<TMountInfoLine> parseMountInfo(std::string_view text) {
    // Fields: id, parent id, major:minor, root, mount point, mount options, optional fields
    // ended by "-", then file-system type, source and super-block options.
    std::vector<TMountInfoLine> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::vector<std::string_view> fields = splitFields(text.substr(start, end - start));
        start = end + 1;
        const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
        // Six fixed fields must precede the dash, and a type and a source must follow it. In "25 1
        // 8:2 / /data rw - ext4 /dev/sda2 rw" the dash is field 6 with four fields from it to the
        // end, so the line is taken. The super-block options may be absent.
        if (fields.size() < 6 || dash == fields.end() || dash - fields.begin() < 6 ||
            fields.end() - dash < 3) {
            continue;
        }
        // Escapes are decoded only now, after the split: a decoded space in a mount point would
        // otherwise cut the field in two.
        lines.push_back({decodeOctalEscapes(fields[3]), decodeOctalEscapes(fields[4]),
                         decodeOctalEscapes(dash[1]), decodeOctalEscapes(dash[2])});
    }
    return lines;
}

bool isPseudoFileSystem(std::string_view fileSystemType, std::string_view mountPoint) {
    static constexpr std::array<std::string_view, 26> kernelInterfaces = {
        "proc",        "sysfs",        "devtmpfs",  "devpts", "cgroup",     "cgroup2",
        "securityfs",  "pstore",       "efivarfs",  "bpf",    "debugfs",    "tracefs",
        "configfs",    "fusectl",      "hugetlbfs", "mqueue", "autofs",     "binfmt_misc",
        "rpc_pipefs",  "nsfs",         "selinuxfs", "nfsd",   "fuse.lxcfs", "fuse.gvfsd-fuse",
        "fuse.portal", "fuse.snapfuse"};
    // The type is tested before the place, so an interface of the kernel is left out wherever it
    // is mounted, even under /run/media.
    if (std::find(kernelInterfaces.begin(), kernelInterfaces.end(), fileSystemType) !=
        kernelInterfaces.end()) {
        return true;
    }
    // This has to come before the loop below, where "/run" would match these folders too.
    if (isAtOrBelow(mountPoint, "/run/media")) {
        return false;
    }
    for (const std::string_view system : {"/proc", "/sys", "/dev", "/run", "/snap"}) {
        if (isAtOrBelow(mountPoint, system)) {
            return true;
        }
    }
    return false;
}

TDriveKind driveKindOf(std::string_view fileSystemType, std::string_view mountPoint) {
    // The type outranks the place: an nfs share mounted under /media is a network drive, not a
    // removable one. The same holds for the optical and RAM tests below, which also come before
    // the test of the mount point.
    for (const std::string_view network :
         {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "9p", "ceph", "afs",
          "fuse.glusterfs", "fuse.rclone", "davfs", "fuse.davfs2"}) {
        if (fileSystemType == network) {
            return TDriveKind::network;
        }
    }
    if (fileSystemType == "iso9660" || fileSystemType == "udf") {
        return TDriveKind::optical;
    }
    if (fileSystemType == "tmpfs" || fileSystemType == "ramfs") {
        return TDriveKind::ram;
    }
    if (isAtOrBelow(mountPoint, "/media") || isAtOrBelow(mountPoint, "/run/media")) {
        return TDriveKind::removable;
    }
    return TDriveKind::fixed;
}

std::string driveCaption(std::string_view label, std::string_view mountPoint) {
    if (label.empty()) {
        return std::string(mountPoint);
    }
    return std::string(label) + " (" + std::string(mountPoint) + ")";
}

std::vector<TDriveEntry> listDrives(std::string_view mountInfo, const TLabelLookup& labelOf,
                                    const TFolderCheck& isFolder) {
    std::vector<TDriveEntry> drives;
    for (const TMountInfoLine& line : parseMountInfo(mountInfo)) {
        // Looks for a drive already listed at this mount point. The iterator stays usable because
        // nothing changes the list before the erase, the replacement or the append that ends this
        // round.
        const auto same = std::find_if(drives.begin(), drives.end(), [&](const TDriveEntry& drive) {
            return drive.mountPoint == line.mountPoint;
        });
        // The file-system test comes first, so isFolder is not called for the mount points of
        // pseudo file systems. With autofs on /home followed by nfs4 on /home, the first line is
        // skipped and the second is listed.
        if (isPseudoFileSystem(line.fileSystemType, line.mountPoint) || !isFolder(line.mountPoint)) {
            // What is mounted over a listed drive hides it, pseudo or not.
            if (same != drives.end()) {
                drives.erase(same);
            }
            continue;
        }
        TDriveEntry drive;
        drive.mountPoint = line.mountPoint;
        drive.fileSystemType = line.fileSystemType;
        drive.device = line.source;
        drive.label = labelOf(line.source);
        drive.kind = driveKindOf(line.fileSystemType, line.mountPoint);
        // The caption is built from the label, so the label must be set first.
        drive.caption = driveCaption(drive.label, drive.mountPoint);
        // Replacing in place keeps the drive's position in the list.
        if (same != drives.end()) {
            *same = std::move(drive);
        } else {
            drives.push_back(std::move(drive));
        }
    }
    return drives;
}

std::map<std::string, std::string> readDiskLabels(const std::string& byLabelFolder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> labels;
    std::error_code error;
    // A folder that cannot be opened gives an empty map through the error code, not an exception.
    // If reading stops midway, the labels found so far are returned.
    for (fs::directory_iterator it(byLabelFolder, error), end; !error && it != end; it.increment(error)) {
        // The key is the link's target: a link DATA to ../../sdb1 is stored as /dev/sdb1 with the
        // label DATA.
        const fs::path device = fs::canonical(it->path(), error);
        if (!error) {
            labels[device.string()] = decodeHexEscapes(it->path().filename().string());
        }
        // A dangling link costs only its own label; its error must not reach the loop's condition,
        // which would end the listing.
        error.clear();
    }
    return labels;
}

std::vector<TDriveEntry> readDrives() {
    namespace fs = std::filesystem;
    std::ifstream file("/proc/self/mountinfo");
    if (!file) {
        return {};
    }
    std::ostringstream text;
    // The table is copied whole as a stream, since files in /proc do not report their size in
    // advance.
    text << file.rdbuf();
    const std::map<std::string, std::string> labels = readDiskLabels();
    const auto labelOf = [&labels](const std::string& source) -> std::string {
        // Sources such as "tmpfs" or "server:/export" are no device paths, and canonical would
        // look for them relative to the working directory.
        if (source.empty() || source[0] != '/') {
            return {};
        }
        std::error_code error;
        const fs::path device = fs::canonical(source, error); // /dev/mapper/x is a link to /dev/dm-N
        // Both sides are compared with links resolved, as readDiskLabels stores its keys that way.
        // When the source cannot be resolved, it is looked up as written.
        const auto found = labels.find(error ? source : device.string());
        return found != labels.end() ? found->second : std::string();
    };
    const auto isFolder = [](const std::string& path) {
        // With an error code the check answers false for a path that cannot be examined, so such a
        // mount is left out and nothing is thrown.
        std::error_code error;
        return fs::is_directory(path, error);
    };
    return listDrives(text.str(), labelOf, isFolder);
}

} // namespace voluscope::platform
