// Outputs written beside their target and renamed over it when complete.
#include "platform/replacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <string_view>

namespace voluscope::platform {

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool startsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// The file that writing `path` reaches: symbolic links followed, as open would, to the file
// they name (which may not exist yet). A loop of links is ELOOP, as for open.
int followLinks(const std::string& path, std::string& target) {
    // The kernel's own bound on the links one lookup follows.
    constexpr int kMaxLinks = 40;
    target = path;
    for (int links = 0;; ++links) {
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(target.c_str(), buffer, sizeof buffer);
        if (length < 0) {
            // Not a link (EINVAL) or not there (ENOENT): this is the file.
            return errno == EINVAL || errno == ENOENT ? 0 : errno;
        }
        if (links == kMaxLinks) {
            return ELOOP;
        }
        const std::string next(buffer, static_cast<size_t>(length));
        target = next.front() == '/' ? next : folderOf(target) + "/" + next;
    }
}

// A name beside `target` that no file has yet, hidden and telling whose it is.
std::string temporaryNameBeside(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    return folderOf(target) + "/." + nameOf(target) + ".voluscope-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter++);
}

// Flushes `fd` to its device; devices and pipes, which cannot be flushed, count as flushed.
int syncDescriptor(int fd) {
    if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP) {
        return 0;
    }
    return errno;
}

} // namespace

TReplacingFile::~TReplacingFile() {
    discard();
}

TReplacingFile::TReplacingFile(TReplacingFile&& other) noexcept
    : fd_(std::move(other.fd_)), target_(std::move(other.target_)),
      namedTemporary_(std::exchange(other.namedTemporary_, {})), inPlace_(other.inPlace_) {}

TReplacingFile& TReplacingFile::operator=(TReplacingFile&& other) noexcept {
    if (this != &other) {
        discard();
        fd_ = std::move(other.fd_);
        target_ = std::move(other.target_);
        namedTemporary_ = std::exchange(other.namedTemporary_, {});
        inPlace_ = other.inPlace_;
    }
    return *this;
}

int TReplacingFile::open(const std::string& path) {
    discard();
    inPlace_ = path == "-" || startsWith(path, "/dev/") || startsWith(path, "/proc/");
    if (path == "-") {
        fd_.reset(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
        return fd_.valid() ? 0 : errno;
    }
    if (inPlace_) {
        fd_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        return fd_.valid() ? 0 : errno;
    }
    if (const int code = followLinks(path, target_); code != 0) {
        return code;
    }
    struct stat existing {};
    if (::stat(target_.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            return EISDIR;
        }
        if (!S_ISREG(existing.st_mode)) {
            // A FIFO or a device named elsewhere than /dev/: only writable in place.
            inPlace_ = true;
            fd_.reset(::open(target_.c_str(), O_WRONLY | O_CLOEXEC));
            return fd_.valid() ? 0 : errno;
        }
    }
    const std::string folder = folderOf(target_);
    fd_.reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd_.valid()) {
        return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return errno;
    }
    // No unnamed files on this file system: a hidden named one, removed unless committed.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = temporaryNameBeside(target_);
        fd_.reset(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd_.valid()) {
            namedTemporary_ = std::move(candidate);
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

int TReplacingFile::flush() {
    return fd_.valid() ? syncDescriptor(fd_.get()) : EBADF;
}

int TReplacingFile::commit() {
    if (!fd_.valid()) {
        return EBADF;
    }
    if (const int code = flush(); code != 0) {
        discard();
        return code;
    }
    if (inPlace_) {
        const int code = ::close(fd_.release()) == 0 || errno == EINTR ? 0 : errno;
        discard();
        return code;
    }
    // The replaced file's permissions and owner (the owner only where we may give it).
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0) {
        if (::fchmod(fd_.get(), old.st_mode & 07777) != 0) {
            const int code = errno;
            discard();
            return code;
        }
        [[maybe_unused]] const int owned = ::fchown(fd_.get(), old.st_uid, old.st_gid);
    }
    std::string named = namedTemporary_;
    if (named.empty()) {
        // An unnamed file gets a name beside the target first: rename replaces atomically,
        // where linking the file straight to the target's name would fail on the old file.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        for (int attempt = 0; attempt < 100 && named.empty(); ++attempt) {
            std::string candidate = temporaryNameBeside(target_);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                (errno == ENOENT &&
                 ::linkat(fd_.get(), "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH) == 0)) {
                named = std::move(candidate);
            } else if (errno != EEXIST) {
                const int code = errno;
                discard();
                return code;
            }
        }
        if (named.empty()) {
            discard();
            return EEXIST;
        }
        namedTemporary_ = named;
    }
    if (::rename(named.c_str(), target_.c_str()) != 0) {
        const int code = errno;
        discard();
        return code;
    }
    namedTemporary_.clear();
    const int closed = ::close(fd_.release()) == 0 || errno == EINTR ? 0 : errno;
    // The rename reaches the disk with the folder's entry.
    if (const UniqueFd folder(::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        folder.valid()) {
        ::fsync(folder.get());
    }
    discard();
    return closed;
}

void TReplacingFile::discard() {
    if (!namedTemporary_.empty()) {
        ::unlink(namedTemporary_.c_str());
        namedTemporary_.clear();
    }
    fd_.reset();
    target_.clear();
    inPlace_ = false;
}

} // namespace voluscope::platform
