// The export dialog's run of an export on a worker thread, and its preview, over an element
// that a view owns and may redirect or release at any time: both read the element afresh
// under the tree's read lock and hold that lock for the whole run.
#pragma once

#include "config/exportConfig.h"
#include "export/exportRun.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace voluscope {

class TNodeProxy;
class TTreeMapNode;

// Where an export finds its element: a view, with the lock of the tree that holds it.
class TExportSource {
public:
    virtual ~TExportSource() = default;
    // The lock of the tree that holds the element; null when there is none (the view is
    // closed or closing, or has nothing scanned).
    virtual TNodeProxy* exportLock() = 0;
    // Called with exportLock()'s read lock held: the element whose subtree is exported, null
    // when there is none. It stays valid while that read lock is held.
    virtual const TTreeMapNode* exportFocus() = 0;
};

// The preview text of `config` for the source's element (see previewExport), read under the
// read lock; nothing when the source has no element. The calling thread must not hold the
// tree lock for writing.
std::optional<std::string> previewSource(const TExportConfig& config, TExportSource& source);

// What a running job reports, from its worker thread. Each may be empty.
struct TExportJobEvents {
    // The progress bar's position (0..kExportProgressRange) changed.
    std::function<void(int position)> progressed;
    // The run ended; the last call from the worker.
    std::function<void(const TExportResult& result)> finished;
};

// One export at a time on a worker thread that holds the tree's read lock from the reading
// of the element to the end of the run, and checks for a stop request after every file.
// The worker never waits for the thread that started it, so that thread may wait for the
// tree lock (to close a view, say) while the job runs.
class TExportJob {
public:
    TExportJob() = default;
    // Asks a running export to stop and waits for it.
    ~TExportJob();
    TExportJob(const TExportJob&) = delete;
    TExportJob& operator=(const TExportJob&) = delete;

    // Starts writing `config`'s export of the source's element to the file at `path`
    // (created or emptied) and returns once the worker holds the read lock and has read the
    // element: the source is asked on the worker while this call waits, so whatever keeps
    // the view alive on the calling thread keeps it alive for the source too. False, with
    // nothing started and nothing written, when the source has no lock or no element. A
    // job still running is waited for first.
    bool start(TExportSource& source, TExportConfig config, std::string path, TExportJobEvents events);
    // The running export stops after its current file (the footer is still written).
    void requestAbort() { abortRequested_ = true; }
    // Waits for the worker to end (at once when none runs).
    void wait();

private:
    std::jthread worker_;
    std::atomic<bool> abortRequested_{false};
};

} // namespace voluscope
