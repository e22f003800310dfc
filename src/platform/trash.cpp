// Moving items into the freedesktop trash with plain system calls: folders made with mode
// 0700, a .trashinfo created exclusively to claim a name, then one rename.
#include "platform/trash.h"

#include "platform/uniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

namespace voluscope::platform {

namespace {

std::string errorText(int code) {
    return std::strerror(code);
}

std::string parentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates `folder` and its missing parents (the new ones with `mode`); "" or why not.
std::string makeFolders(const std::string& folder, mode_t mode) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? "" : folder + ": " + errorText(ENOTDIR);
    }
    if (folder.size() > 1 && folder != "/") {
        if (std::string failure = makeFolders(parentOf(folder), mode); !failure.empty()) {
            return failure;
        }
    }
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) {
        return folder + ": " + errorText(errno);
    }
    return "";
}

struct TTrashFolder {
    std::string root;   // holds files/ and info/
    std::string topdir; // empty for the home trash: its Path keys are absolute
};

std::string homeTrashRoot() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') {
        return std::string(dataHome) + "/Trash";
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        return std::string(home) + "/.local/share/Trash";
    }
    return "";
}

// Creates files/ and info/ under `root`; "" or why not.
std::string prepare(const std::string& root) {
    for (const char* part : {"/files", "/info"}) {
        if (std::string failure = makeFolders(root + part, 0700); !failure.empty()) {
            return failure;
        }
    }
    return "";
}

// The folder at the top of the file system that holds `path`'s folder.
std::string topdirOf(const std::string& path, dev_t device) {
    std::string folder = parentOf(path);
    while (folder != "/") {
        const std::string up = parentOf(folder);
        struct stat info {};
        if (::stat(up.c_str(), &info) != 0 || info.st_dev != device) {
            break;
        }
        folder = up;
    }
    return folder;
}

// The trash at the top of `topdir`'s file system, prepared; nullopt when none can be used.
std::optional<TTrashFolder> topdirTrash(const std::string& topdir, dev_t device) {
    const std::string base = topdir == "/" ? "" : topdir;
    const std::string uid = std::to_string(::getuid());
    std::vector<std::string> roots;
    struct stat shared {};
    // An administrator's .Trash counts only as a real folder with the sticky bit, never a link.
    if (::lstat((base + "/.Trash").c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX)) {
        roots.push_back(base + "/.Trash/" + uid);
    }
    roots.push_back(base + "/.Trash-" + uid);
    for (const std::string& root : roots) {
        struct stat own {};
        if (::lstat(root.c_str(), &own) == 0 && !S_ISDIR(own.st_mode)) {
            continue; // a link or a file in its place
        }
        if (!prepare(root).empty()) {
            continue;
        }
        struct stat files {};
        if (::stat((root + "/files").c_str(), &files) == 0 && files.st_dev == device) {
            return TTrashFolder{root, topdir};
        }
    }
    return std::nullopt;
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// "name", then "name.2", "name.3", ...: the first name whose .trashinfo this call creates
// (which claims it) and that files/ does not hold yet.
TTrashResult moveInto(const TTrashFolder& trash, const std::string& path, int folderFd, const char* source) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const std::string shownPath =
        trash.topdir.empty() ? path : path.substr(trash.topdir == "/" ? 1 : trash.topdir.size() + 1);
    const std::string info =
        "[Trash Info]\nPath=" + trashInfoPath(shownPath) + "\nDeletionDate=" + deletionDate() + "\n";
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const std::string candidate = attempt == 1 ? name : name + "." + std::to_string(attempt);
        const std::string infoFile = trash.root + "/info/" + candidate + ".trashinfo";
        const std::string target = trash.root + "/files/" + candidate;
        const UniqueFd fd(::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            if (errno == EEXIST) {
                continue;
            }
            return {false, "", infoFile + ": " + errorText(errno)};
        }
        struct stat existing {};
        if (::lstat(target.c_str(), &existing) == 0) {
            ::unlink(infoFile.c_str()); // an item without its info file holds the name
            continue;
        }
        if (!writeAll(fd.get(), info)) {
            const int code = errno;
            ::unlink(infoFile.c_str());
            return {false, "", infoFile + ": " + errorText(code)};
        }
        if (::renameat(folderFd, source, AT_FDCWD, target.c_str()) != 0) {
            const int code = errno;
            ::unlink(infoFile.c_str());
            return {false, "", errorText(code)};
        }
        return {true, target, ""};
    }
    return {false, "", "no free name in " + trash.root};
}

} // namespace

std::string trashInfoPath(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (const char byte : path) {
        const auto value = static_cast<unsigned char>(byte);
        if ((value >= 'a' && value <= 'z') || (value >= 'A' && value <= 'Z') ||
            (value >= '0' && value <= '9') || std::strchr("/-_.~", byte) != nullptr) {
            encoded += byte;
        } else {
            encoded += '%';
            encoded += kHex[value >> 4];
            encoded += kHex[value & 0xF];
        }
    }
    return encoded;
}

TTrashResult moveToTrash(const std::string& path, int folderFd) {
    if (path.empty() || path[0] != '/') {
        return {false, "", "not an absolute path"};
    }
    // The item itself: the path, or its last name in the folder the caller opened.
    const std::string leaf = path.substr(path.find_last_of('/') + 1);
    const char* const source = folderFd == AT_FDCWD ? path.c_str() : leaf.c_str();
    struct stat item {};
    if (::fstatat(folderFd, source, &item, AT_SYMLINK_NOFOLLOW) != 0) {
        return {false, "", errorText(errno)};
    }
    const std::string homeRoot = homeTrashRoot();
    if (homeRoot.empty()) {
        return {false, "", "neither XDG_DATA_HOME nor HOME names a folder for the trash"};
    }
    // Without the home trash there is no trash at all: never a folder of chance.
    if (std::string failure = prepare(homeRoot); !failure.empty()) {
        return {false, "", "the trash folder cannot be made (" + failure + ")"};
    }
    struct stat homeFiles {};
    if (::stat((homeRoot + "/files").c_str(), &homeFiles) != 0) {
        return {false, "", homeRoot + "/files: " + errorText(errno)};
    }
    if (homeFiles.st_dev == item.st_dev) {
        return moveInto({homeRoot, ""}, path, folderFd, source);
    }
    // Another file system: its own trash, since a rename cannot leave it.
    const std::string topdir = topdirOf(path, item.st_dev);
    if (const std::optional<TTrashFolder> trash = topdirTrash(topdir, item.st_dev)) {
        return moveInto(*trash, path, folderFd, source);
    }
    return {false, "", "its file system (" + topdir + ") has no trash that can take it"};
}

} // namespace voluscope::platform
