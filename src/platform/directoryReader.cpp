// Directory enumeration with getdents64 and statx relative to the directory descriptor.
#include "platform/directoryReader.h"

#include "platform/fileAttributes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstring>

namespace voluscope::platform {

namespace {

constexpr size_t kBufferSize = 64 * 1024;

// The layout of one getdents64 record. Records vary in length, as the NUL-terminated name is
// stored in place at the end and d_reclen covers the whole record with its padding.
struct LinuxDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

bool isDotOrDotDot(const char* name) {
    // Each character is read only after the one before it proved not to be the terminator. Names
    // such as ".a" and "..." do not match.
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

} // namespace

DirectoryReader::DirectoryReader() = default;
DirectoryReader::~DirectoryReader() = default;

bool DirectoryReader::open(const std::string& path) {
    close();
    return start(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool DirectoryReader::openAt(int parentFd, const char* name) {
    // This runs before openat, so parentFd must not be this reader's own fd().
    close();
    return start(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool DirectoryReader::start(int fd) {
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    fd_.reset(fd);
    struct statx self {};
    // When the folder itself cannot be inspected, the device becomes all ones, and the enumeration
    // still goes ahead.
    device_ = statx(fd, "", AT_EMPTY_PATH, STATX_TYPE, &self) == 0 ? deviceOf(self) : ~uint64_t{0};
    if (!buffer_) {
        // The buffer is allocated at the first successful open and kept by close(), so a reader
        // used for many folders allocates once. detachDescriptor() frees it, and the next open
        // makes a new one.
        buffer_.reset(new char[kBufferSize]); // no need to clear it
    }
    bufferUsed_ = bufferPos_ = 0;
    error_ = 0;
    return true;
}

UniqueFd DirectoryReader::detachDescriptor() {
    buffer_.reset();
    bufferUsed_ = bufferPos_ = 0;
    return std::move(fd_);
}

void DirectoryReader::close() {
    fd_.reset();
    bufferUsed_ = bufferPos_ = 0;
}

bool DirectoryReader::nextName(const char*& name, unsigned char& type) {
    if (!fd_.valid()) {
        return false;
    }
    // The kernel is asked again only when each record of the last block was handed out. A refill
    // overwrites the block that earlier names point into.
    if (bufferPos_ >= bufferUsed_) {
        const long count = syscall(SYS_getdents64, fd_.get(), buffer_.get(), kBufferSize);
        if (count <= 0) {
            error_ = count < 0 ? errno : 0;
            return false;
        }
        bufferUsed_ = count;
        bufferPos_ = 0;
    }
    const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer_.get() + bufferPos_);
    // The step is the record's own length: a 24-byte record at position 0 puts the next one at 24.
    bufferPos_ += entry->d_reclen;
    name = entry->d_name;
    type = entry->d_type;
    return true;
}

bool DirectoryReader::inspect(int directoryFd, uint64_t device, const char* name, unsigned char type,
                              TFindData& out) {
    // The dot entries are answered without a statx call, so their times and sizes keep the
    // defaults of TFindData.
    if (isDotOrDotDot(name)) {
        out = TFindData{};
        out.name = name;
        out.attributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN;
        return true;
    }
    struct statx info {};
    // A link is described itself, not its target, and looking at an automount point does not
    // trigger the mount.
    if (statx(directoryFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &info) != 0) {
        if (errno == ENOENT) {
            return false; // removed since the listing was read
        }
        // Listed but not inspectable: report what the listing itself knows.
        out = TFindData{};
        out.name = name;
        out.attributes = type == DT_DIR ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
        if (type == DT_LNK) {
            out.attributes = FILE_ATTRIBUTE_REPARSE_POINT;
        }
        return true;
    }
    fillFindData(info, name, device, out);
    return true;
}

bool DirectoryReader::next(TFindData& out) {
    const char* name = nullptr;
    unsigned char type = DT_UNKNOWN;
    // Only nextName ends the loop; an entry that inspect reports as vanished just moves it on to
    // the next name.
    while (nextName(name, type)) {
        if (inspect(fd_.get(), device_, name, type, out)) {
            return true;
        }
    }
    return false;
}

} // namespace voluscope::platform
