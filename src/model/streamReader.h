// Alternate data streams: the reader that lists a file's streams (its "user." extended
// attributes, see platform/streams.h) for the scanner.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace voluscope {

// One alternate stream: its name as ":name:$DATA" and its size in bytes.
struct TADS_Info {
    std::string streamName;
    int64_t streamSize = 0;
};

// The stream reader. It keeps no per-call state, so scans on several threads may query
// streams at the same time.
class TNTFS_ADS {
public:
    // The alternate streams of the file at `path` (the main data never counts), or null when
    // it has none or they could not be read; failures are logged.
    std::unique_ptr<std::vector<TADS_Info>> getStreams(const std::string& path) const;
};

// The process-wide stream reader.
const TNTFS_ADS& streamReader();

} // namespace voluscope
