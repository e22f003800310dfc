// Holding a view's tree against a saved scan on a worker: the file is loaded and the two
// trees matched there, so the window stays responsive; the view takes the result on its
// repaint tick.
#pragma once

#include "platform/workerThread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace voluscope {

class TDataCache;
class TFileSystemNode;
class TScanComparison;

class TComparisonJob {
public:
    // What a finished job gave: the comparison, or why there is none.
    struct TResult {
        std::shared_ptr<const TScanComparison> comparison;
        std::string error; // empty on success
    };

    // Starts loading `file` and matching `root` (a root of `cache`, which must outlive the
    // job) against it. The worker takes the cache's read lock to match.
    TComparisonJob(TDataCache& cache, const TFileSystemNode& root, std::string file);
    // Cancels a job still running and waits for it.
    ~TComparisonJob();
    TComparisonJob(const TComparisonJob&) = delete;
    TComparisonJob& operator=(const TComparisonJob&) = delete;

    // The result once the worker is done (the thread joined); nothing while it runs.
    std::optional<TResult> takeResult();
    const std::string& file() const { return file_; }

private:
    void run();

    TDataCache& cache_;
    const TFileSystemNode& root_;
    const std::string file_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    TResult result_;
    platform::TWorkerThread thread_;
};

} // namespace voluscope
