// Headless runs: every check of the input comes first (headlessInput), then every output is
// opened beside its target (headlessOutputs); each requested scan runs in a view core, is
// filtered, exported (appended to one output), saved and rendered; the outputs replace their
// targets only when every scan succeeded. Every message is one line.
#include "app/headlessRun.h"

#include "app/headlessInput.h"
#include "app/headlessOutputs.h"
#include "app/shownText.h"
#include "config/config.h"
#include "export/exportRun.h"
#include "model/scanComparison.h"
#include "platform/safeFile.h"
#include "treemap/treeMapNode.h"
#include "util/log.h"
#include "util/messageService.h"
#include "util/treeLock.h"
#include "util/utils.h"
#include "view/viewCore.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace voluscope {

namespace {

// Message boxes of a headless run (a settings file that fails to load, above all): one
// warning line each on standard error, written at once so that lines of several threads
// never mix. Questions are answered No, so nothing is replaced or deleted unasked.
// Installed for the object's lifetime.
class HeadlessMessages final : public TMessageService {
public:
    HeadlessMessages() : previous_(setMessageService(this)) {}
    ~HeadlessMessages() override { setMessageService(previous_); }
    HeadlessMessages(const HeadlessMessages&) = delete;
    HeadlessMessages& operator=(const HeadlessMessages&) = delete;

    TMessageAnswer showMessage(const std::string&, const std::string& text, TMessageButtons buttons,
                               TMessageIcon) override {
        std::cerr << "voluscope: warning: " + oneLine(text) + "\n" << std::flush;
        return buttons == TMessageButtons::ok ? TMessageAnswer::ok : TMessageAnswer::no;
    }

private:
    TMessageService* previous_;
};

// A host without windows: nothing to show, never hidden, a vanished root remembered, and
// the end of every worker's run announced to the waiting main thread.
class HeadlessHost final : public TViewHost {
public:
    void setMasterStatus(const std::string&, bool) override {}
    void requestClose() override {
        rootVanished = true;
        workEnded();
    }
    // Questions and notes meant for a window's user (a refilter refused during a pass) have
    // no one to read them here: they go to the log's debug level.
    void postMessage(const std::string& caption, const std::string& text) override {
        logEvent(LOG_DEBUG, caption + ": " + text);
    }
    void viewActivated() override {}
    bool isDrawingAreaHidden() const override { return false; }
    void flashMainWindow() override {}
    void statusChanged() override {}
    void bufferPainted() override {}
    void workEnded() override {
        {
            const std::lock_guard lock(mutex_);
            ++ends_;
        }
        changed_.notify_all();
    }

    // Waits until `done` holds, looking again whenever a worker ended and at least every
    // `interval` (for the progress line).
    template <typename Done, typename Tick>
    void waitUntil(Done done, Tick tick, std::chrono::milliseconds interval) {
        std::unique_lock lock(mutex_);
        while (true) {
            const uint64_t seen = ends_;
            lock.unlock();
            if (done()) {
                return;
            }
            tick();
            lock.lock();
            changed_.wait_for(lock, interval, [&] { return ends_ != seen; });
        }
    }

    std::atomic<bool> rootVanished{false};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t ends_ = 0;
};

void printLogLines() {
    for (const std::string& line : takePendingLines()) {
        std::cerr << shownText(line, false) << '\n';
    }
}

// Waits until the view's work `done` holds (the workers announce their end), showing `what`
// with the bytes so far on a terminal five times a second. The main thread is the view's
// user-interface thread: it also starts the refilters that changes asked for meanwhile.
template <typename Done, typename Progress>
void waitShowingProgress(HeadlessHost& host, TViewCore& view, const std::string& what, Done done,
                         Progress progress) {
    const bool terminal = isatty(STDERR_FILENO) != 0;
    host.waitUntil(
        [&] {
            view.startPendingRefilters();
            return done() && !view.hasPendingRefilters();
        },
        [&] {
            printLogLines();
            if (terminal) {
                std::cerr << "\r" << what << " " << formatSizeText(progress()) << "\x1b[K" << std::flush;
            }
        },
        std::chrono::milliseconds(200));
    if (terminal) {
        std::cerr << "\r\x1b[K" << std::flush;
    }
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Prints `line` as the run's one message and gives the exit code of a failure.
int failed(const std::string& line) {
    std::cerr << "voluscope: " << line << std::endl;
    return kExitFailure;
}

// Scan `index` of the command line: scanned (or opened) in a new view core kept in `views`,
// filtered, then appended to the export and written to its saved scan and picture. Nothing
// on success, else the exit code, its one line printed.
std::optional<int> runScan(const TCommandLine& commandLine, THeadlessPlan& plan, size_t index,
                           THeadlessOutputs& outputs, TDataCache& cache, HeadlessHost& host,
                           std::vector<std::unique_ptr<TViewCore>>& views) {
    const TRequestedScan& scan = commandLine.requestedScans[index];
    const std::shared_ptr<TSavedScan>& compared = plan.compared[index];
    // A scan's filter applies once the scan is complete and compared: its change terms
    // judge against the comparison.
    TViewCore& view = *views.emplace_back(std::make_unique<TViewCore>(
        scan.path, "", compared && !scan.savedScan ? "" : scan.filterText(), cache, host));
    if (scan.savedScan && compared) {
        // The loaded tree is still private to this thread: no lock to take.
        view.setComparison(TScanComparison::compare(*plan.loaded[index].root, *compared->root, compared));
    }
    if (scan.savedScan) {
        // The tree is complete: the view's first filter pass builds its treemap.
        view.startSavedScan(std::move(plan.loaded[index]));
        waitShowingProgress(
            host, view, "loading", [&] { return !view.isFiltering(); }, [] { return int64_t{0}; });
    } else if (!view.startSurveying()) {
        std::cerr << "voluscope: " << shownText(scan.path) << " is not a valid path" << std::endl;
        return kExitBadInput;
    } else {
        waitShowingProgress(
            host, view, "scanning " + shownText(scan.path),
            [&] { return !view.isMasterScanning() || host.rootVanished; },
            [&] { return view.rootRecord()->getScanProgress(); });
    }
    if (!scan.savedScan && compared && !host.rootVanished && view.failure().empty()) {
        std::shared_ptr<const TScanComparison> comparison;
        {
            const TReadGuard read(cache);
            comparison =
                TScanComparison::compare(*view.rootRecord()->getRootNode(), *compared->root, compared);
        }
        view.setComparison(std::move(comparison));
        view.setFilterText(scan.filterText());
    }
    if (!scan.savedScan && !scan.filterText().empty() && !host.rootVanished && view.failure().empty()) {
        // The pass over the complete tree: exactly what passes, empty folders gone.
        view.applyFilterBox();
        waitShowingProgress(
            host, view, "filtering", [&] { return !view.isFiltering(); }, [] { return int64_t{0}; });
    }
    printLogLines();
    if (host.rootVanished) {
        return failed(shownText(scan.path) + " vanished while it was scanned");
    }
    if (const std::string reason = view.failure(); !reason.empty()) {
        return failed("scanning " + shownText(scan.path) + " failed (" + shownText(reason) + ")");
    }
    // One figure for the drive's free space through the export and the picture.
    view.rootRecord()->refreshVolumeFigures();
    if (outputs.exportFile) {
        const TExportResult result =
            exportToDescriptor(*plan.exportConfig, *view.root(), *view.rootRecord()->getProxy(),
                               outputs.exportFile->file.fd(), {}, view.comparison().get());
        if (result.outcome != TExportOutcome::completed) {
            return failed(outputs.exportFile->failureLine(result.reason));
        }
    }
    if (!outputs.saves.empty()) {
        const THeadlessOutput& output = outputs.saves[index];
        if (const std::string failure = view.saveScan(output.file.fd(), endsWith(output.path, ".gz"));
            !failure.empty()) {
            return failed(output.failureLine(failure));
        }
    }
    if (!outputs.pictures.empty()) {
        const THeadlessOutput& output = outputs.pictures[index];
        view.resizeBuffer(plan.size.width, plan.size.height, plan.scale);
        view.repaint(true, true);
        const std::optional<std::string> png = view.buffer().encodePng();
        if (!png) {
            return failed(output.failureLine("the picture cannot be encoded"));
        }
        if (const int code = platform::writeAll(output.file.fd(), *png); code != 0) {
            return failed(output.failureLine(std::strerror(code)));
        }
    }
    return std::nullopt;
}

} // namespace

int runHeadless(const TCommandLine& commandLine) {
    // A settings file that fails to load is one warning line, before anything else.
    HeadlessMessages messages;
    loadConfig();
    // Saved scans load into the cache before any output is opened.
    TDataCache cache;
    // The run ends when its scans end: changes after them concern no output.
    cache.setWatching(false);
    std::optional<THeadlessPlan> plan;
    std::optional<THeadlessOutputs> outputs;
    try {
        // Every check of the input first: nothing is scanned or written on bad input.
        plan.emplace(checkHeadlessInput(commandLine, cache));
        outputs.emplace(commandLine, *plan);
    } catch (const THeadlessBadInput& bad) {
        std::cerr << "voluscope: " << shownText(bad.message, false) << std::endl;
        return kExitBadInput;
    }
    HeadlessHost host;
    // Views stay open to the end: on success the process ends without tearing them down.
    std::vector<std::unique_ptr<TViewCore>> views;
    for (size_t index = 0; index < commandLine.requestedScans.size(); ++index) {
        if (const std::optional<int> exitCode =
                runScan(commandLine, *plan, index, *outputs, cache, host, views)) {
            return *exitCode; // the outputs are discarded: every target stays as it was
        }
    }
    if (const std::optional<std::string> failure = outputs->commitAll()) {
        return failed(*failure);
    }
    printLogLines();
    // Every output is complete and in its place. Freeing the trees node by node (hundreds of
    // thousands of them) and stopping the watch threads would only delay the end.
    std::cerr.flush();
    std::_Exit(kExitSuccess);
}

} // namespace voluscope
