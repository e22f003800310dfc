// The export run's three passes, its walk and its two outputs.
#include "export/exportRun.h"

#include "export/exportOrder.h"
#include "export/templateLanguage.h"
#include "model/fileSystemNode.h"
#include "model/scanComparison.h"
#include "platform/systemError.h"
#include "platform/uniqueFd.h"
#include "treemap/treeMapNode.h"
#include "treemap/treeMapView.h"
#include "util/treeLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

namespace voluscope {

namespace {

std::string reasonOf(int code) {
    return platform::systemErrorText(static_cast<uint32_t>(code)).value_or("error " + std::to_string(code));
}

// Where the evaluated texts go.
class ExportSink {
public:
    virtual ~ExportSink() = default;
    // Nothing on success, else the system's reason.
    virtual std::optional<std::string> write(std::string_view text) = 0;
};

class BufferSink final : public ExportSink {
public:
    std::optional<std::string> write(std::string_view text) override {
        buffer += text;
        return std::nullopt;
    }
    std::string buffer;
};

// Writes straight to the descriptor, with no buffer of its own, so a failure shows at the
// write that caused it and nothing is held back when the run stops.
class FileSink final : public ExportSink {
public:
    explicit FileSink(int fd) : fd_(fd) {}
    std::optional<std::string> write(std::string_view text) override {
        while (!text.empty()) {
            const ssize_t written = ::write(fd_, text.data(), text.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return reasonOf(errno);
            }
            text.remove_prefix(static_cast<size_t>(written));
        }
        return std::nullopt;
    }

private:
    int fd_;
};

struct Counters {
    uint32_t count = 0;
    uint32_t files = 0;
    uint32_t folders = 0;
    uint32_t containers = 0;

    void add(const TTreeMapNode& element) {
        const TFileSystemNode* node = element.getNode();
        ++count;
        files += node && node->isFile() ? 1 : 0;
        folders += node && node->isFolder() ? 1 : 0;
        containers += node && node->isContainer() ? 1 : 0;
    }
};

enum class WalkStep { goOn, stop };

// One run: the parsed templates, the counters and the output.
class ExportPasses {
public:
    ExportPasses(const TExportConfig& config, bool preview, ExportSink& sink, const TExportProgress& progress,
                 const TScanComparison* comparison = nullptr)
        : header_(parseTemplate(config.headerFormat)), detail_(parseTemplate(config.detailFormat)),
          footer_(parseTemplate(config.footerFormat)), sorting_(TExportSorting::of(config)),
          preview_(preview), sink_(sink), progress_(progress), comparison_(comparison),
          listsChanges_(config.fineSorting == kChangeListSorting) {}

    // The header pass, the detail walk and the footer pass over `focus`.
    void run(const TTreeMapNode& focus) {
        if (!comparison_ && focus.getView()) {
            // The view's own comparison, read under the read lock the run holds.
            comparison_ = focus.getView()->viewComparison();
        }
        const int64_t focusDisk = focus.getDiskSize();
        total_ = focusDisk > 0 ? static_cast<uint64_t>(focusDisk) : 0;
        counters_.add(focus);
        if (!emit(header_, focus, 0, {})) {
            return;
        }
        counters_ = {};
        if (listsChanges_ && comparison_ && focus.getNode()) {
            walkChanges(focus);
        } else {
            walk(focus);
        }
        if (!failure_) {
            emit(footer_, focus, 0, {});
        }
    }

    bool aborted() const { return aborted_; }
    const std::optional<std::string>& failure() const { return failure_; }
    uint32_t count() const { return counters_.count; }

private:
    // Evaluates `group` for `element` and writes a non-empty result. False after a
    // failed write.
    bool emit(const TemplateNode& group, const TTreeMapNode& element, int32_t level, const Counters& local,
              const std::string* parentPath = nullptr, const TChangeEntry* change = nullptr) {
        TagContext context;
        context.comparison = comparison_;
        context.change = change;
        context.element = &element;
        context.parentPath = parentPath;
        context.nestingLevel = level;
        context.count = counters_.count;
        context.fileCount = counters_.files;
        context.folderCount = counters_.folders;
        context.containerCount = counters_.containers;
        context.localCount = local.count;
        context.localFileCount = local.files;
        context.localFolderCount = local.folders;
        context.localContainerCount = local.containers;
        text_.clear();
        appendEvaluation(group, context, text_);
        if (!text_.empty()) {
            failure_ = sink_.write(text_);
        }
        return !failure_;
    }

    // Counts, evaluates and writes one element of the detail walk; `parentPath` is the
    // path of its parent.
    WalkStep visit(const TTreeMapNode& element, int32_t level, const Counters& local,
                   const std::string& parentPath) {
        counters_.add(element);
        if (preview_ && counters_.count > kPreviewElementLimit) {
            return WalkStep::stop; // counted, not evaluated
        }
        if (!emit(detail_, element, level, local, &parentPath)) {
            return WalkStep::stop;
        }
        const TFileSystemNode* node = element.getNode();
        if (!preview_ && node && node->isFile()) {
            const int64_t disk = element.getDiskSize();
            done_ += disk > 0 ? static_cast<uint64_t>(disk) : 0;
            if (progress_.fileWritten) {
                progress_.fileWritten(done_, total_);
            }
            if (progress_.abortRequested && progress_.abortRequested()) {
                aborted_ = true;
                return WalkStep::stop;
            }
        }
        return WalkStep::goOn;
    }

    // The change list's lines in its order, counted as the elements they describe.
    void walkChanges(const TTreeMapNode& focus) {
        const std::vector<TChangeEntry> changes = listChanges(*comparison_, *focus.getNode());
        for (const TChangeEntry& entry : changes) {
            const TFileSystemNode& node = entry.current ? *entry.current : *entry.earlier;
            ++counters_.count;
            counters_.files += node.isFile() ? 1 : 0;
            counters_.folders += node.isFolder() ? 1 : 0;
            counters_.containers += node.isContainer() ? 1 : 0;
            if (preview_ && counters_.count > kPreviewElementLimit) {
                return;
            }
            if (!emit(detail_, focus, 1, counters_, nullptr, &entry)) {
                return;
            }
        }
    }

    // Depth first, parents before children, children in export order. The pending
    // siblings of every level stand on an explicit stack, so a deep tree needs no deep
    // call stack. The path of the folder whose children are visited grows by one name on
    // the way down and is cut back on the way up, so an element's path costs its own
    // length, not a walk up its ancestors.
    void walk(const TTreeMapNode& focus) {
        std::string folderPath = focus.getParentPath();
        if (visit(focus, 0, {}, folderPath) == WalkStep::stop) {
            return;
        }
        struct Level {
            std::vector<TTreeMapNode*> children;
            size_t next = 0;
            int32_t nesting = 0;
            size_t pathLength = 0; // of the folder whose children these are
            Counters local;        // among the children visited so far
        };
        const auto enter = [&folderPath](const TTreeMapNode& folder) {
            if (!folderPath.empty() && folderPath.back() != '/') {
                folderPath += '/';
            }
            folderPath += folder.getName();
            return folderPath.size();
        };
        std::vector<Level> stack;
        stack.push_back(Level{exportChildOrder(focus, sorting_), 0, 1, enter(focus), {}});
        while (!stack.empty()) {
            Level& level = stack.back();
            if (level.next == level.children.size()) {
                stack.pop_back();
                continue;
            }
            const TTreeMapNode& child = *level.children[level.next++];
            level.local.add(child);
            const int32_t nesting = level.nesting;
            folderPath.resize(level.pathLength);
            if (visit(child, nesting, level.local, folderPath) == WalkStep::stop) {
                return;
            }
            if (child.childCount() > 0) {
                stack.push_back(Level{exportChildOrder(child, sorting_), 0, nesting + 1, enter(child), {}});
            }
        }
    }

    const TemplateNode header_;
    const TemplateNode detail_;
    const TemplateNode footer_;
    const TExportSorting sorting_;
    const bool preview_;
    ExportSink& sink_;
    const TExportProgress& progress_;
    const TScanComparison* comparison_;
    const bool listsChanges_; // with a comparison

    Counters counters_;
    uint64_t done_ = 0;
    uint64_t total_ = 0;
    bool aborted_ = false;
    std::optional<std::string> failure_;
    std::string text_; // the current evaluation; its capacity is reused
};

// Flushes the file to the device (where a delayed write fails) and closes it; nothing on
// success, else the reason. Files that cannot be synced (devices, pipes) are only closed.
std::optional<std::string> syncAndClose(platform::UniqueFd& file) {
    std::optional<std::string> failure;
    if (::fsync(file.get()) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
        failure = reasonOf(errno);
    }
    if (::close(file.release()) != 0 && errno != EINTR && !failure) {
        failure = reasonOf(errno);
    }
    return failure;
}

} // namespace

int exportProgressPosition(uint64_t done, uint64_t total) {
    const long double fraction =
        static_cast<long double>(done) / static_cast<long double>(total == 0 ? 1 : total);
    const long double position = fraction * kExportProgressRange;
    return position >= kExportProgressRange ? kExportProgressRange : static_cast<int>(position);
}

std::string previewExport(const TExportConfig& config, const TTreeMapNode& focus, TNodeProxy& lock) {
    BufferSink sink;
    const TExportProgress noProgress;
    ExportPasses passes(config, true, sink, noProgress);
    {
        const TReadGuard read(lock);
        passes.run(focus);
    }
    return std::move(sink.buffer);
}

namespace {

TExportResult resultOf(std::optional<std::string> failure, bool aborted, uint32_t count) {
    TExportResult result;
    result.count = count;
    if (failure) {
        result.outcome = TExportOutcome::writeFailed;
        result.reason = *failure;
        result.message = "Export failed, output file is incomplete: " + *failure;
    } else if (aborted) {
        result.outcome = TExportOutcome::aborted;
        result.message = "Export aborted, output file is incomplete";
    } else {
        result.message = "Export completed";
    }
    return result;
}

} // namespace

TExportResult exportToDescriptor(const TExportConfig& config, const TTreeMapNode& focus, TNodeProxy& lock,
                                 int fd, const TExportProgress& progress, const TScanComparison* comparison) {
    FileSink sink(fd);
    ExportPasses passes(config, false, sink, progress, comparison);
    {
        const TReadGuard read(lock);
        passes.run(focus);
    }
    return resultOf(passes.failure(), passes.aborted(), passes.count());
}

TExportResult exportToFile(const TExportConfig& config, const TTreeMapNode& focus, TNodeProxy& lock,
                           const std::string& path, const TExportProgress& progress) {
    platform::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.valid()) {
        TExportResult result;
        result.outcome = TExportOutcome::cannotOpen;
        result.reason = reasonOf(errno);
        result.message = "Cannot open file for writing";
        return result;
    }
    TExportResult result = exportToDescriptor(config, focus, lock, file.get(), progress);
    std::optional<std::string> closeFailure = syncAndClose(file);
    if (result.outcome != TExportOutcome::writeFailed && closeFailure) {
        result = resultOf(std::move(closeFailure), false, result.count);
    }
    return result;
}

std::optional<std::string> finishExportFile(int fd) {
    platform::UniqueFd file(fd);
    return syncAndClose(file);
}

} // namespace voluscope
