// The alternate data streams of a file: its extended attributes in the "user." namespace.
// The attribute "user.X" is the stream ":X:$DATA", its size the value's length.
#pragma once

#include <cstdint>
#include <string>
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

} // namespace voluscope::platform
