// Streams as "user." extended attributes.
#include "platform/streams.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace voluscope::platform {

// Turns a file's extended attributes into stream entries. llistxattr fills the buffer with names,
// one after another, each ended by a null byte; the loop walks them, keeps those in the "user."
// namespace and asks lgetxattr for their sizes. listStreamsAt only builds a path through the open
// descriptor and passes it on.
TStreamResult listStreams(const std::string& path, size_t bufferSize) {
    TStreamResult result;
    auto buffer = std::make_unique<char[]>(bufferSize);
    const ssize_t length = llistxattr(path.c_str(), buffer.get(), bufferSize);
    if (length < 0) {
        const int code = errno;
        if (code == ENOTSUP) {
            return result;
        }
        // ERANGE means that the list does not fit the buffer, E2BIG that it exceeds the system's
        // own bound.
        result.status =
            (code == ERANGE || code == E2BIG) ? TStreamQuery::queryFailed : TStreamQuery::cannotOpen;
        result.code = static_cast<uint32_t>(code);
        return result;
    }
    static constexpr char kPrefix[] = "user.";
    static constexpr size_t kPrefixLength = sizeof kPrefix - 1;
    for (ssize_t pos = 0; pos < length;) {
        const char* attribute = buffer.get() + pos;
        const size_t attributeLength = strnlen(attribute, static_cast<size_t>(length - pos));
        // The extra 1 steps over the null byte: "user.tag" has 8 characters, so the next name
        // starts 9 further on.
        pos += static_cast<ssize_t>(attributeLength) + 1;
        if (attributeLength <= kPrefixLength || std::strncmp(attribute, kPrefix, kPrefixLength) != 0) {
            continue;
        }
        // A size of 0 asks for the value's length without reading the value.
        const ssize_t size = lgetxattr(path.c_str(), attribute, nullptr, 0);
        if (size < 0) {
            continue; // removed meanwhile
        }
        TStreamEntry entry;
        entry.name.reserve(attributeLength - kPrefixLength + 8);
        entry.name += ':';
        entry.name.append(attribute + kPrefixLength, attributeLength - kPrefixLength);
        entry.name += ":$DATA";
        entry.size = size;
        result.streams.push_back(std::move(entry));
    }
    return result;
}

TStreamResult listStreamsAt(int folderFd, std::string_view name, size_t bufferSize) {
    std::string path = "/proc/self/fd/" + std::to_string(folderFd) + '/';
    path += name;
    return listStreams(path, bufferSize);
}

} // namespace voluscope::platform
