// Stream listing for the scanner, with the failures logged the way scans log them.
#include "model/streamReader.h"

#include "platform/streams.h"
#include "util/log.h"

namespace voluscope {

// Turns the platform's stream query into the scanner's list, where null covers a failure as well
// as a file without streams; only the log tells them apart. The shared reader below has no fields,
// so concurrent calls don't meet.
std::unique_ptr<std::vector<TADS_Info>> TNTFS_ADS::getStreams(int folderFd, std::string_view name,
                                                              const std::string& path) const {
    platform::TStreamResult result = platform::listStreamsAt(folderFd, name);
    switch (result.status) {
    case platform::TStreamQuery::cannotOpen:
        // A zero code carries no system error, so this case returns null without a log line.
        if (result.code != 0) {
            logEvent(LOG_WARN, "Unable to examine ADS for " + path, result.code);
        }
        return nullptr;
    case platform::TStreamQuery::queryFailed:
        logEvent(LOG_ERROR, "Unable to obtain ADS info from NtQueryInformationFile for " + path, result.code);
        return nullptr;
    case platform::TStreamQuery::ok:
        break;
    }
    // A non-null result therefore holds at least one stream.
    if (result.streams.empty()) {
        return nullptr;
    }
    auto streams = std::make_unique<std::vector<TADS_Info>>();
    streams->reserve(result.streams.size());
    for (platform::TStreamEntry& entry : result.streams) {
        streams->push_back({std::move(entry.name), entry.size});
    }
    return streams;
}

const TNTFS_ADS& streamReader() {
    static const TNTFS_ADS reader;
    return reader;
}

} // namespace voluscope
