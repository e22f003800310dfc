// Headless runs: every check of the input comes first (outputs against each other too), so
// that bad input leaves nothing behind; then each requested scan runs in a view core, is
// filtered, exported (appended to one output) and rendered. Every message is one line.
#include "app/headlessRun.h"

#include "cache/dataCache.h"
#include "config/config.h"
#include "export/exportConfigFile.h"
#include "export/exportConfigs.h"
#include "export/exportRun.h"
#include "filter/filterEngine.h"
#include "platform/fileInfo.h"
#include "treemap/treeMapNode.h"
#include "util/log.h"
#include "util/messageService.h"
#include "util/utf8.h"
#include "util/utils.h"
#include "view/viewCore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace voluscope {

namespace {

constexpr int kDefaultWidth = 1920;
constexpr int kDefaultHeight = 1080;
constexpr int kMaxPictureSide = 16384;
// The largest pixel ratio a picture is drawn at.
constexpr double kMaxScale = 4.0;

// Characters of a command-line text kept at each end when a message shows it shortened.
constexpr size_t kShownEndCharacters = 60;

// `text` fit for one line of a terminal: control characters (C0, DEL and C1) and bytes that
// are not UTF-8 are written as escapes (\n, \t, \x1b, \u009b), so that a line break cannot
// split the line and an escape sequence cannot reach the terminal. With `shorten`, a text of
// more than twice kShownEndCharacters characters keeps only both ends, joined by "...".
std::string shownText(std::string_view text, bool shorten = true) {
    std::vector<std::string> characters;
    for (size_t pos = 0; pos < text.size();) {
        char32_t codePoint = 0;
        const size_t length = decodeUtf8(text, pos, codePoint);
        char escape[8];
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[pos]));
            characters.emplace_back(escape);
        } else if (codePoint == '\n' || codePoint == '\r' || codePoint == '\t') {
            characters.emplace_back(codePoint == '\n' ? "\\n" : codePoint == '\r' ? "\\r" : "\\t");
        } else if (codePoint < 0x20 || codePoint == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(codePoint));
            characters.emplace_back(escape);
        } else if (codePoint >= 0x80 && codePoint < 0xA0) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(codePoint));
            characters.emplace_back(escape);
        } else {
            characters.emplace_back(text.substr(pos, length));
        }
        pos += length == 0 ? 1 : length;
    }
    const bool shortened = shorten && characters.size() > 2 * kShownEndCharacters;
    std::string shown;
    for (size_t index = 0; index < characters.size(); ++index) {
        if (shortened && index == kShownEndCharacters) {
            shown += "...";
            index = characters.size() - kShownEndCharacters;
        }
        shown += characters[index];
    }
    return shown;
}

// A message of several lines (a message box's text) as one line: its non-empty lines,
// trimmed, joined by blanks, with control characters escaped.
std::string oneLine(std::string_view text) {
    std::string line;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view piece = trimmed(text.substr(start, end - start));
        if (!piece.empty()) {
            line += line.empty() ? "" : " ";
            line += piece;
        }
        start = end + 1;
    }
    return shownText(line, false);
}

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

class BadInput {
public:
    explicit BadInput(std::string message) : message(std::move(message)) {}
    std::string message;
};

struct RenderSize {
    int width = kDefaultWidth;
    int height = kDefaultHeight;
};

// One side of a picture: decimal digits only, 1 to kMaxPictureSide.
std::optional<int> pictureSide(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also takes a sign; a side is digits only, and at least one.
    if (text.empty() || text.front() < '0' || text.front() > '9' || error != std::errc() ||
        end != text.data() + text.size() || value < 1 || value > kMaxPictureSide) {
        return std::nullopt;
    }
    return value;
}

// "<W>x<H>" exactly: nothing before, between or after the two numbers.
RenderSize parseRenderSize(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const size_t cross = text.find('x');
    const std::optional<int> width =
        cross == std::string::npos ? std::nullopt : pictureSide(std::string_view(text).substr(0, cross));
    const std::optional<int> height =
        cross == std::string::npos ? std::nullopt : pictureSide(std::string_view(text).substr(cross + 1));
    if (!width || !height) {
        throw BadInput("size must be <width>x<height> in pixels, from 1 to " +
                       std::to_string(kMaxPictureSide) + " each, not \"" + shownText(text) + "\"");
    }
    return {*width, *height};
}

// "scale <factor>": a decimal number (digits and at most one point) from 1 to kMaxScale.
double parseRenderScale(const std::string& text) {
    if (text.empty()) {
        return 1.0;
    }
    double value = 0;
    const bool digitsAndPoint = text.find_first_not_of("0123456789.") == std::string::npos &&
                                text.find('.') == text.rfind('.') && text.front() != '.' &&
                                text.back() != '.';
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!digitsAndPoint || error != std::errc() || end != text.data() + text.size() || value < 1.0 ||
        value > kMaxScale) {
        throw BadInput("scale must be a number from 1 to " + std::to_string(static_cast<int>(kMaxScale)) +
                       " (1.5, 2, ...), not \"" + shownText(text) + "\"");
    }
    return value;
}

// The picture's pixels: the size in device-independent pixels times the scale.
RenderSize scaledRenderSize(const RenderSize& size, double scale) {
    const auto side = [scale](int length) { return static_cast<int>(std::lround(length * scale)); };
    const RenderSize pixels{side(size.width), side(size.height)};
    if (pixels.width > kMaxPictureSide || pixels.height > kMaxPictureSide) {
        throw BadInput("size times scale must stay within " + std::to_string(kMaxPictureSide) +
                       " pixels each, not " + std::to_string(pixels.width) + "x" +
                       std::to_string(pixels.height));
    }
    return pixels;
}

// A stored configuration's description, a built-in one, or an exportConfig file. A stored
// configuration replaces the built-in one of the same description.
TExportConfigPtr findExportConfig(const std::string& name) {
    for (const TExportConfigPtr& config : getConfig()->exportConfigs) {
        if (config->description == name) {
            return config;
        }
    }
    for (const TExportConfigPtr& config : builtinExportConfigs()) {
        if (config->description == name) {
            return config;
        }
    }
    if (access(name.c_str(), F_OK) == 0) {
        TExportConfigImport imported = importExportConfigFile(name);
        if (imported.status == TExportConfigImport::TStatus::imported) {
            return std::make_shared<const TExportConfig>(std::move(imported.config));
        }
        throw BadInput("cannot read the export configuration " + shownText(name) + ": " +
                       (imported.status == TExportConfigImport::TStatus::notFound
                            ? std::string("its root element is not exportConfig")
                            : imported.error));
    }
    throw BadInput("unknown export configuration \"" + shownText(name) +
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

// Where an output lands. An existing file is known by its device and inode, whatever
// path, link or hard link names it; a new one by the path at which it will be created.
struct OutputTarget {
    std::string description; // e.g. "the picture map.png", for the message
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string creationPath;

    bool sameAs(const OutputTarget& other) const {
        return exists == other.exists &&
               (exists ? device == other.device && inode == other.inode : creationPath == other.creationPath);
    }
};

// The path at which opening `path` for writing creates a file: dangling links followed to
// their targets, the folder resolved to its canonical path.
std::string creationPath(std::filesystem::path path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The kernel's own bound on the links one lookup follows.
    constexpr int kMaxLinks = 40;
    for (int link = 0; link < kMaxLinks && fs::is_symlink(fs::symlink_status(path, error)); ++link) {
        const fs::path target = fs::read_symlink(path, error);
        if (error) {
            break;
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    fs::path resolved = fs::canonical(folder, error);
    if (error) {
        // A missing folder: the output check refuses it anyway.
        resolved = fs::absolute(folder, error).lexically_normal();
    }
    return (resolved / path.filename()).string();
}

// The target of the output `path` ("-" is standard output). Nothing for a character device
// (a terminal, /dev/null): writing twice to one replaces nothing.
std::optional<OutputTarget> outputTarget(std::string description, const std::string& path) {
    OutputTarget target;
    target.description = std::move(description);
    struct stat info {};
    const int found = path == "-" ? ::fstat(STDOUT_FILENO, &info) : ::stat(path.c_str(), &info);
    if (found == 0) {
        if (S_ISCHR(info.st_mode)) {
            return std::nullopt;
        }
        target.exists = true;
        target.device = info.st_dev;
        target.inode = info.st_ino;
    } else if (path != "-") {
        target.creationPath = creationPath(path);
    } else {
        return std::nullopt;
    }
    return target;
}

// Refuses a command line whose outputs would overwrite one another: the export file and a
// picture, or two pictures, by name, through a link or as hard links of one file.
void refuseSharedOutputs(const TCommandLine& commandLine, const std::vector<std::string>& pictures,
                         const std::vector<std::string>& saves) {
    std::vector<OutputTarget> targets;
    if (!commandLine.exportFile.empty()) {
        const std::string description = commandLine.exportFile == "-"
                                            ? std::string("the export to standard output")
                                            : "the export file " + shownText(commandLine.exportFile);
        if (auto target = outputTarget(description, commandLine.exportFile)) {
            targets.push_back(std::move(*target));
        }
    }
    for (const std::string& picture : pictures) {
        if (auto target = outputTarget("the picture " + shownText(picture), picture)) {
            targets.push_back(std::move(*target));
        }
    }
    for (const std::string& save : saves) {
        const std::string description = save == "-" ? std::string("the saved scan on standard output")
                                                    : "the saved scan " + shownText(save);
        if (auto target = outputTarget(description, save)) {
            targets.push_back(std::move(*target));
        }
    }
    for (size_t first = 0; first < targets.size(); ++first) {
        for (size_t second = first + 1; second < targets.size(); ++second) {
            if (targets[first].sameAs(targets[second])) {
                throw BadInput(targets[first].description + " and " + targets[second].description +
                               " are the same file");
            }
        }
    }
}

// The one line of a faulty filter: every compile error, in the order of the "Filter
// Consistency Check" message.
std::string filterErrorLine(const std::string& filterText, const std::vector<std::string>& errors) {
    std::string line = "the filter \"" + shownText(filterText) + "\" has errors: ";
    for (const std::string& error : errors) {
        line += &error == &errors.front() ? "" : "; ";
        line += error;
    }
    return line;
}

struct Output {
    int fd = -1;
    std::string name;
};

// Opens an output for writing ("-" is a copy of standard output); -1 with errno set on failure.
int openOutput(const std::string& path) {
    return path == "-" ? dup(STDOUT_FILENO)
                       : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

int runHeadless(const TCommandLine& commandLine) {
    // A settings file that fails to load is one warning line, before anything else.
    HeadlessMessages messages;
    loadConfig();
    std::optional<Output> exportOutput;
    std::vector<Output> saveOutputs;
    // Saved scans load into the cache before any check writes a file.
    TDataCache cache;
    try {
        // Every check of the input first: nothing is scanned or written on bad input.
        if (commandLine.requestedScans.empty()) {
            throw BadInput("nothing to scan: give scan <path> or open <file> before export, render or save");
        }
        const double scale = parseRenderScale(commandLine.renderScale);
        const RenderSize size = scaledRenderSize(parseRenderSize(commandLine.renderSize), scale);
        const std::vector<TRequestedScan>& scans = commandLine.requestedScans;
        if (commandLine.saveFile == "-" && scans.size() > 1) {
            throw BadInput("save - writes one scan to standard output; give a file name to save " +
                           std::to_string(scans.size()) + " scans");
        }
        for (const TRequestedScan& scan : scans) {
            if (!scan.savedScan && !platform::isExistingDirectory(scan.path)) {
                throw BadInput(shownText(scan.path) + " is not a valid path");
            }
            const TFilterEngine filter(scan.filterText());
            if (!filter.getErrors().empty()) {
                throw BadInput(filterErrorLine(scan.filterText(), filter.getErrors()));
            }
        }
        TExportConfigPtr exportConfig;
        if (!commandLine.exportFile.empty()) {
            exportConfig = findExportConfig(commandLine.exportConfiguration);
        }
        // file.png, or file-1.png, file-2.png, ... with several scans.
        std::vector<std::string> pictures;
        for (size_t index = 0; !commandLine.renderFile.empty() && index < scans.size(); ++index) {
            pictures.push_back(scans.size() > 1 ? numberedName(commandLine.renderFile, index + 1)
                                                : commandLine.renderFile);
        }
        // file.json, or file-1.json, file-2.json, ... with several scans.
        std::vector<std::string> saves;
        for (size_t index = 0; !commandLine.saveFile.empty() && index < scans.size(); ++index) {
            saves.push_back(scans.size() > 1 ? numberedName(commandLine.saveFile, index + 1)
                                             : commandLine.saveFile);
        }
        refuseSharedOutputs(commandLine, pictures, saves);
        for (const std::string& save : saves) {
            if (save != "-" && access(folderOf(save).c_str(), W_OK) != 0) {
                throw BadInput("cannot write " + shownText(save) + ": " + std::strerror(errno));
            }
        }
        // Saved scans are loaded before anything is written: a faulty file is bad input.
        std::vector<TSavedScan> loaded(scans.size());
        for (size_t index = 0; index < scans.size(); ++index) {
            if (scans[index].savedScan) {
                loaded[index] = loadSavedScan(cache, scans[index].path);
                if (!loaded[index].error.empty()) {
                    throw BadInput("cannot open the saved scan " + shownText(scans[index].path) + ": " +
                                   shownText(loaded[index].error));
                }
            }
        }
        if (!commandLine.renderFile.empty() && access(folderOf(commandLine.renderFile).c_str(), W_OK) != 0) {
            throw BadInput("cannot write " + shownText(commandLine.renderFile) + ": " + std::strerror(errno));
        }
        if (!commandLine.exportFile.empty()) {
            Output output;
            output.name = commandLine.exportFile == "-" ? "standard output" : commandLine.exportFile;
            output.fd =
                commandLine.exportFile == "-"
                    ? dup(STDOUT_FILENO)
                    : ::open(commandLine.exportFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (output.fd < 0) {
                throw BadInput("cannot write " + shownText(output.name) + ": " + std::strerror(errno));
            }
            exportOutput = output;
        }
        for (const std::string& save : saves) {
            Output output;
            output.name = save == "-" ? "standard output" : save;
            output.fd = openOutput(save);
            if (output.fd < 0) {
                throw BadInput("cannot write " + shownText(output.name) + ": " + std::strerror(errno));
            }
            saveOutputs.push_back(output);
        }

        HeadlessHost host;
        // Views stay open to the end: on success the process ends without tearing them down.
        std::vector<std::unique_ptr<TViewCore>> views;
        for (size_t index = 0; index < scans.size(); ++index) {
            const TRequestedScan& scan = scans[index];
            TViewCore& view = *views.emplace_back(
                std::make_unique<TViewCore>(scan.path, "", scan.filterText(), cache, host));
            if (scan.savedScan) {
                // The tree is complete: the view's first filter pass builds its treemap.
                view.startSavedScan(std::move(loaded[index]));
                waitShowingProgress(
                    host, view, "loading", [&] { return !view.isFiltering(); }, [] { return int64_t{0}; });
            } else if (!view.startSurveying()) {
                throw BadInput(shownText(scan.path) + " is not a valid path");
            } else {
                waitShowingProgress(
                    host, view, "scanning " + shownText(scan.path),
                    [&] { return !view.isMasterScanning() || host.rootVanished; },
                    [&] { return view.rootRecord()->getScanProgress(); });
            }
            if (!scan.savedScan && !scan.filterText().empty() && !host.rootVanished &&
                view.failure().empty()) {
                // The pass over the complete tree: exactly what passes, empty folders gone.
                view.applyFilterBox();
                waitShowingProgress(
                    host, view, "filtering", [&] { return !view.isFiltering(); }, [] { return int64_t{0}; });
            }
            if (!scan.savedScan) {
                // A full table of watched folders is said once, as a warning line.
                view.rootRecord()->takeWatchNotice();
            }
            printLogLines();
            if (host.rootVanished) {
                std::cerr << "voluscope: " << shownText(scan.path) << " vanished while it was scanned"
                          << std::endl;
                return kExitFailure;
            }
            if (const std::string reason = view.failure(); !reason.empty()) {
                std::cerr << "voluscope: scanning " << shownText(scan.path) << " failed ("
                          << shownText(reason) << ")" << std::endl;
                return kExitFailure;
            }
            // One figure for the drive's free space through the export and the picture.
            view.rootRecord()->refreshVolumeFigures();
            if (exportOutput) {
                const TExportResult result = exportToDescriptor(
                    *exportConfig, *view.root(), *view.rootRecord()->getProxy(), exportOutput->fd);
                if (result.outcome != TExportOutcome::completed) {
                    finishExportFile(std::exchange(exportOutput->fd, -1));
                    std::cerr << "voluscope: writing " << shownText(exportOutput->name) << " failed ("
                              << result.reason << "); the output is incomplete" << std::endl;
                    return kExitFailure;
                }
            }
            if (!saveOutputs.empty()) {
                Output& output = saveOutputs[index];
                std::string failure = view.saveScan(output.fd, endsWith(output.name, ".gz"));
                if (::close(std::exchange(output.fd, -1)) != 0 && failure.empty()) {
                    failure = std::strerror(errno);
                }
                if (!failure.empty()) {
                    std::cerr << "voluscope: writing " << shownText(output.name) << " failed (" << failure
                              << "); the output is incomplete" << std::endl;
                    return kExitFailure;
                }
            }
            if (!pictures.empty()) {
                view.resizeBuffer(size.width, size.height, scale);
                view.repaint(true, true);
                if (!view.buffer().savePng(pictures[index])) {
                    std::cerr << "voluscope: cannot write " << shownText(pictures[index]) << std::endl;
                    return kExitFailure;
                }
            }
        }
        if (exportOutput) {
            if (const auto failure = finishExportFile(std::exchange(exportOutput->fd, -1))) {
                std::cerr << "voluscope: writing " << shownText(exportOutput->name) << " failed (" << *failure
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
        for (const Output& output : saveOutputs) {
            ::close(output.fd);
        }
        std::cerr << "voluscope: " << shownText(bad.message, false) << std::endl;
        return kExitBadInput;
    }
}

} // namespace voluscope
