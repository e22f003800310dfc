// Headless runs: every check of the input comes first, so that bad input leaves nothing
// behind; then each requested scan runs in a view core, is filtered, exported (appended to
// one output) and rendered.
#include "app/headlessRun.h"

#include "cache/Datacache.h"
#include "config/config.h"
#include "export/exportConfigFile.h"
#include "export/exportConfigs.h"
#include "export/exportRun.h"
#include "filter/Filter.h"
#include "platform/fileInfo.h"
#include "treemap/treeMapNode.h"
#include "util/log.h"
#include "view/viewCore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace voluscope {

namespace {

constexpr int kDefaultWidth = 1920;
constexpr int kDefaultHeight = 1080;
constexpr int kMaxPictureSide = 16384;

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

class BadInput {
public:
    explicit BadInput(std::string message) : message(std::move(message)) {}
    std::string message;
};

struct RenderSize {
    int width = kDefaultWidth;
    int height = kDefaultHeight;
};

RenderSize parseRenderSize(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    int width = 0;
    int height = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &rest) != 2 || width < 1 || height < 1 ||
        width > kMaxPictureSide || height > kMaxPictureSide) {
        throw BadInput("size must be <width>x<height> in pixels, at most " + std::to_string(kMaxPictureSide) +
                       " each, not \"" + text + "\"");
    }
    return {width, height};
}

// A built-in description, a stored configuration's description, or an exportConfig file.
TExportConfigPtr findExportConfig(const std::string& name) {
    for (const TExportConfigPtr& config : builtinExportConfigs()) {
        if (config->description == name) {
            return config;
        }
    }
    for (const TExportConfigPtr& config : getConfig()->exportConfigs) {
        if (config->description == name) {
            return config;
        }
    }
    if (access(name.c_str(), F_OK) == 0) {
        TExportConfigImport imported = importExportConfigFile(name);
        if (imported.status == TExportConfigImport::TStatus::imported) {
            return std::make_shared<const TExportConfig>(std::move(imported.config));
        }
        throw BadInput("cannot read the export configuration " + name + ": " +
                       (imported.status == TExportConfigImport::TStatus::notFound
                            ? std::string("its root element is not exportConfig")
                            : imported.error));
    }
    throw BadInput("unknown export configuration \"" + name +
                   "\" (use \"Grouped by folder\", \"Simple file list\", \"Summary\", a stored "
                   "configuration's description or an exportConfig XML file)");
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// file.png -> file-2.png: the picture of the second scan when there are several.
std::string numberedName(const std::string& path, size_t number) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const size_t insertAt =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path.size() : dot;
    return path.substr(0, insertAt) + "-" + std::to_string(number) + path.substr(insertAt);
}

void printLogLines() {
    for (const std::string& line : takePendingLines()) {
        std::cerr << line << '\n';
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

struct Output {
    int fd = -1;
    std::string name;
};

} // namespace

int runHeadless(const TCommandLine& commandLine) {
    std::optional<Output> exportOutput;
    try {
        // Every check of the input first: nothing is scanned or written on bad input.
        if (commandLine.requestedScans.empty()) {
            throw BadInput("nothing to scan: give scan <path> before export or render");
        }
        const RenderSize size = parseRenderSize(commandLine.renderSize);
        std::vector<TRequestedScan> scans;
        for (const std::string& entry : commandLine.requestedScans) {
            scans.push_back(splitRequestedScan(entry));
            if (!platform::isExistingDirectory(scans.back().path)) {
                throw BadInput(scans.back().path + " is not a valid path");
            }
            const TFilterEngine filter(scans.back().filter);
            if (!filter.getErrors().empty()) {
                throw BadInput("the filter \"" + scans.back().filter +
                               "\" has errors: " + filter.getErrors().front());
            }
        }
        TExportConfigPtr exportConfig;
        if (!commandLine.exportFile.empty()) {
            exportConfig = findExportConfig(commandLine.exportConfiguration);
        }
        if (!commandLine.renderFile.empty() && access(folderOf(commandLine.renderFile).c_str(), W_OK) != 0) {
            throw BadInput("cannot write " + commandLine.renderFile + ": " + std::strerror(errno));
        }
        if (!commandLine.exportFile.empty()) {
            Output output;
            output.name = commandLine.exportFile == "-" ? "standard output" : commandLine.exportFile;
            output.fd =
                commandLine.exportFile == "-"
                    ? dup(STDOUT_FILENO)
                    : ::open(commandLine.exportFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (output.fd < 0) {
                throw BadInput("cannot write " + output.name + ": " + std::strerror(errno));
            }
            exportOutput = output;
        }

        TDataCache cache;
        HeadlessHost host;
        // Views stay open to the end: on success the process ends without tearing them down.
        std::vector<std::unique_ptr<TViewCore>> views;
        for (size_t index = 0; index < scans.size(); ++index) {
            const TRequestedScan& scan = scans[index];
            TViewCore& view =
                *views.emplace_back(std::make_unique<TViewCore>(scan.path, "", scan.filter, cache, host));
            if (!view.startSurveying()) {
                throw BadInput(scan.path + " is not a valid path");
            }
            waitShowingProgress(
                host, view, "scanning " + scan.path,
                [&] { return !view.isMasterScanning() || host.rootVanished; },
                [&] { return view.rootRecord()->getScanProgress(); });
            if (!scan.filter.empty() && !host.rootVanished && view.failure().empty()) {
                // The pass over the complete tree: exactly what passes, empty folders gone.
                view.applyFilterBox();
                waitShowingProgress(
                    host, view, "filtering", [&] { return !view.isFiltering(); }, [] { return int64_t{0}; });
            }
            printLogLines();
            if (host.rootVanished) {
                std::cerr << "voluscope: " << scan.path << " vanished while it was scanned" << std::endl;
                return kExitFailure;
            }
            if (const std::string reason = view.failure(); !reason.empty()) {
                std::cerr << "voluscope: scanning " << scan.path << " failed (" << reason << ")" << std::endl;
                return kExitFailure;
            }
            // One figure for the drive's free space through the export and the picture.
            view.rootRecord()->refreshVolumeFigures();
            if (exportOutput) {
                const TExportResult result = exportToDescriptor(
                    *exportConfig, *view.root(), *view.rootRecord()->getProxy(), exportOutput->fd);
                if (result.outcome != TExportOutcome::completed) {
                    finishExportFile(std::exchange(exportOutput->fd, -1));
                    std::cerr << "voluscope: writing " << exportOutput->name << " failed (" << result.reason
                              << "); the output is incomplete" << std::endl;
                    return kExitFailure;
                }
            }
            if (!commandLine.renderFile.empty()) {
                const std::string picture = scans.size() > 1 ? numberedName(commandLine.renderFile, index + 1)
                                                             : commandLine.renderFile;
                view.resizeBuffer(size.width, size.height);
                view.repaint(true, true);
                if (!view.buffer().savePng(picture)) {
                    std::cerr << "voluscope: cannot write " << picture << std::endl;
                    return kExitFailure;
                }
            }
        }
        if (exportOutput) {
            if (const auto failure = finishExportFile(std::exchange(exportOutput->fd, -1))) {
                std::cerr << "voluscope: writing " << exportOutput->name << " failed (" << *failure
                          << "); the output is incomplete" << std::endl;
                return kExitFailure;
            }
        }
        printLogLines();
        // Every output is complete and closed. Freeing the trees node by node (hundreds of
        // thousands of them) and stopping the watch threads would only delay the end.
        std::cerr.flush();
        std::_Exit(kExitSuccess);
    } catch (const BadInput& bad) {
        if (exportOutput && exportOutput->fd >= 0) {
            ::close(exportOutput->fd);
        }
        std::cerr << "voluscope: " << bad.message << std::endl;
        return kExitBadInput;
    }
}

} // namespace voluscope
