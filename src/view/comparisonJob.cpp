// Loading a saved scan and matching a view's tree against it, on a worker thread.
#include "view/comparisonJob.h"

#include "cache/dataCache.h"
#include "model/scanComparison.h"
#include "util/treeLock.h"

#include <cstring>
#include <utility>

namespace voluscope {

// Runs one comparison on a worker thread and hands its result over once. The worker builds the
// result locally, stores it under the mutex and sets the done flag last; the taker looks at that
// flag first. If the thread cannot start, the error is stored as a finished result, so the caller
// polls in the same way.
TComparisonJob::TComparisonJob(TDataCache& cache, const TFileSystemNode& root, std::string file)
    : cache_(cache), root_(root), file_(std::move(file)) {
    if (const int code = thread_.start([this] { run(); }); code != 0) {
        result_.error = std::string("cannot start a worker thread: ") + std::strerror(code);
        done_ = true;
    }
}

TComparisonJob::~TComparisonJob() {
    cancelled_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

void TComparisonJob::run() {
    TResult result;
    auto earlier = std::make_shared<TSavedScan>(loadSavedScan(cache_, file_));
    if (!earlier->error.empty()) {
        result.error = earlier->error;
    } else if (!cancelled_) {
        // The read lock is taken only after the file is loaded, so loading does not hold up
        // writers.
        const TReadGuard read(cache_);
        result.comparison = TScanComparison::compare(root_, *earlier->root, earlier, &cancelled_);
    }
    const std::lock_guard lock(mutex_);
    result_ = std::move(result);
    done_ = true;
}

std::optional<TComparisonJob::TResult> TComparisonJob::takeResult() {
    if (!done_) {
        return std::nullopt;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    const std::lock_guard lock(mutex_);
    // Moves the result out, so take it only once.
    return std::move(result_);
}

} // namespace voluscope
