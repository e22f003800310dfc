// Bounded reads of regular files, atomic file replacement and backup copies.
#include "platform/safeFile.h"

#include "platform/replacingFile.h"
#include "platform/systemError.h"
#include "platform/uniqueFd.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace voluscope::platform {

namespace {

// Reads whole files under a size bound, replaces files and sets aside numbered backups. writeAll
// and copyToNewFile hand back bare errno codes, which their callers here turn into text with
// errorText. A replacement runs through TReplacingFile in a fixed order: open, writeAll, commit. A
// backup is a hard link first and, failing that, a copy made by copyToNewFile, which reads its
// source through readWholeFile and so shares its size bound.
TFileError errorText(std::string_view what, const std::string& path, int code) {
    const std::string reason =
        systemErrorText(static_cast<uint32_t>(code)).value_or("error " + std::to_string(code));
    return std::string(what) + " " + path + ": " + reason;
}

// "a.cfg" gives ".", "/a.cfg" gives "/" and "/etc/a.cfg" gives "/etc".
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Copies the file at `from` to the new file `to` (which must not exist). 0 or the errno code.
int copyToNewFile(const std::string& from, const std::string& to) {
    std::string bytes;
    if (readWholeFile(from, bytes)) {
        return errno != 0 ? errno : EIO;
    }
    // O_EXCL makes an existing name fail with EEXIST, which keepBackupCopy takes as the cue to try
    // the next number.
    UniqueFd fd(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        return errno;
    }
    if (const int code = writeAll(fd.get(), bytes); code != 0) {
        ::unlink(to.c_str());
        return code;
    }
    // A write can succeed and its data still fail to reach the disk, so the copy counts only after
    // the sync; a failed one is removed.
    if (::fsync(fd.get()) != 0) {
        // Saved first, because unlink may change errno.
        const int code = errno;
        ::unlink(to.c_str());
        return code;
    }
    return 0;
}

} // namespace

int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // After a short write only the rest is sent: with 10 bytes given and 4 written, the next
        // round writes the last 6.
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}

std::optional<TFileError> readWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        return errorText("Cannot open", path, errno);
    }
    struct stat info {};
    // Examining the open descriptor rather than the path ensures that the file checked is the one
    // read, even if the path is renamed meanwhile.
    if (::fstat(fd.get(), &info) != 0) {
        return errorText("Cannot examine", path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return "Cannot read " + path + ": not a regular file";
    }
    const std::string tooLarge =
        "Cannot read " + path + ": too large (more than " + std::to_string(kMaxReadFileBytes >> 20) + " MB)";
    // A file of exactly 64 MB (67,108,864 bytes) still passes; one byte more is refused before any
    // memory is reserved for it.
    if (static_cast<uint64_t>(info.st_size) > kMaxReadFileBytes) {
        return tooLarge;
    }
    bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int code = errno;
            bytes.clear();
            return errorText("Cannot read", path, code);
        }
        if (count == 0) {
            return std::nullopt;
        }
        // Checking after each block lets the text pass the bound by at most one buffer, 65,536
        // bytes.
        bytes.append(buffer, static_cast<size_t>(count));
        // The file may have grown since fstat.
        if (bytes.size() > kMaxReadFileBytes) {
            bytes.clear();
            return tooLarge;
        }
    }
}

std::optional<TFileError> replaceFileContents(const std::string& path, std::string_view bytes) {
    const std::string folder = folderOf(path);
    std::error_code folderError;
    std::filesystem::create_directories(folder, folderError);
    if (folderError) {
        return errorText("Cannot create folder", folder, folderError.value());
    }
    // The early returns below leave the output uncommitted, so its destructor discards what was
    // written.
    TReplacingFile file;
    if (const int code = file.open(path); code != 0) {
        return errorText("Cannot write", path, code);
    }
    if (const int code = writeAll(file.fd(), bytes); code != 0) {
        return errorText("Cannot write", path, code);
    }
    if (const int code = file.commit(); code != 0) {
        return errorText("Cannot replace", path, code);
    }
    return std::nullopt;
}

std::optional<TFileError> keepBackupCopy(const std::string& path, std::string& backupPath) {
    backupPath.clear();
    struct stat current {};
    if (::stat(path.c_str(), &current) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        return errorText("Cannot examine", path, errno);
    }
    // Tries .bak, then .bak.1 up to .bak.9999; if all are taken, the call ends with the EEXIST
    // error. A hard link shares the file's inode, so writing into `path` in place would change the
    // backup too, while a rename over `path` leaves the linked inode alone.
    for (int number = 0; number < 10000; ++number) {
        std::string candidate = path + ".bak";
        if (number > 0) {
            candidate += '.';
            candidate += std::to_string(number);
        }
        // A hard link keeps the old contents without copying; where links are not
        // supported the file is copied.
        int code = ::link(path.c_str(), candidate.c_str()) == 0 ? 0 : errno;
        // EEXIST skips the copy, since the name is taken; a copy that finds the name taken
        // meanwhile moves on to the next number as well.
        if (code != 0 && code != EEXIST) {
            code = copyToNewFile(path, candidate);
        }
        if (code == 0) {
            backupPath = candidate;
            return std::nullopt;
        }
        if (code != EEXIST) {
            return errorText("Cannot keep a backup of", path, code);
        }
    }
    return errorText("Cannot keep a backup of", path, EEXIST);
}

} // namespace voluscope::platform
