// Alternate data streams: the reader that lists a file's streams (its "user." extended
// attributes, see platform/streams.h) for the scanner.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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
    // The alternate streams of the file `name` in the directory open in `folderFd` (the main
    // data never counts), or null when it has none or they could not be read; failures are
    // logged under `shownPath`, the file's path as the user knows it.
    std::unique_ptr<std::vector<TADS_Info>> getStreams(int folderFd, std::string_view name,
                                                       const std::string& shownPath) const;
};

// The process-wide stream reader.
const TNTFS_ADS& streamReader();

} // namespace voluscope
