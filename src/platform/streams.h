// The alternate data streams of a file: its extended attributes in the "user." namespace.
// The attribute "user.X" is the stream ":X:$DATA", its size the value's length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace voluscope::platform {

struct TStreamEntry {
    std::string name; // ":X:$DATA"
    int64_t size = 0;
};

enum class TStreamQuery {
    ok,         // `streams` holds the list (possibly empty)
    cannotOpen, // the file could not be examined; `code` says why
    queryFailed // the list could not be read (also when it needs more than 32,768 bytes)
};

struct TStreamResult {
    TStreamQuery status = TStreamQuery::ok;
    uint32_t code = 0;
    std::vector<TStreamEntry> streams;
};

// Size of the buffer that receives the attribute list.
inline constexpr size_t kStreamListBufferSize = 32768;

// Lists the streams of `path` without following a symbolic link. A file system without
// extended attributes answers ok with no streams. `bufferSize` bounds the attribute list.
TStreamResult listStreams(const std::string& path, size_t bufferSize = kStreamListBufferSize);

// Lists the streams of the entry `name` of the directory open in `folderFd`, following no
// link: the entry is reached through the descriptor (/proc/self/fd/N/name), not through the
// directory's path, so a folder on the way swapped for a link meanwhile leads nowhere else.
TStreamResult listStreamsAt(int folderFd, std::string_view name, size_t bufferSize = kStreamListBufferSize);

} // namespace voluscope::platform
