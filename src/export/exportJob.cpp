// The export dialog's worker run and preview over a view's current element.
#include "export/exportJob.h"

#include "model/nodeProxy.h"
#include "util/treeLock.h"

namespace voluscope {

std::optional<std::string> previewSource(const TExportConfig& config, TExportSource& source) {
    TNodeProxy* lock = source.exportLock();
    if (!lock) {
        return std::nullopt;
    }
    const TReadGuard read(*lock);
    const TTreeMapNode* focus = source.exportFocus();
    if (!focus) {
        return std::nullopt;
    }
    return previewExport(config, *focus, *lock);
}

TExportJob::~TExportJob() {
    requestAbort();
    wait();
}

void TExportJob::wait() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

bool TExportJob::start(TExportSource& source, TExportConfig config, std::string path,
                       TExportJobEvents events) {
    wait();
    abortRequested_ = false;
    // The worker reports once it holds the lock and has read the element; until then the
    // caller waits here, without any tree lock, so the source's view cannot go meanwhile.
    std::mutex mutex;
    std::condition_variable changed;
    bool resolved = false;
    bool found = false;
    worker_ =
        std::jthread([&, config = std::move(config), path = std::move(path), events = std::move(events)] {
            TNodeProxy* lock = source.exportLock();
            std::optional<TReadGuard<TNodeProxy>> read;
            const TTreeMapNode* focus = nullptr;
            if (lock) {
                read.emplace(*lock);
                focus = source.exportFocus();
            }
            {
                // Notified under the mutex: the starter's locals live until it is released.
                const std::lock_guard guard(mutex);
                resolved = true;
                found = focus != nullptr;
                changed.notify_one();
            }
            // From here on the starter's locals are gone: only the lambda's copies are used.
            if (!focus) {
                return;
            }
            int position = -1;
            TExportProgress progress;
            progress.fileWritten = [&](uint64_t done, uint64_t total) {
                const int now = exportProgressPosition(done, total);
                if (now != position) {
                    position = now;
                    if (events.progressed) {
                        events.progressed(now);
                    }
                }
            };
            progress.abortRequested = [this] { return abortRequested_.load(); };
            const TExportResult result = exportToFile(config, *focus, *lock, path, progress);
            read.reset();
            if (events.finished) {
                events.finished(result);
            }
        });
    std::unique_lock guard(mutex);
    changed.wait(guard, [&] { return resolved; });
    const bool started = found;
    guard.unlock();
    if (!started) {
        wait();
    }
    return started;
}

} // namespace voluscope
