// The checks of a headless run: every fault of the input is found before anything is
// scanned or written, so that bad input leaves nothing behind.
#include "app/headlessInput.h"

#include "app/shownText.h"
#include "config/config.h"
#include "export/exportConfigFile.h"
#include "export/exportRun.h"
#include "filter/filterEngine.h"
#include "platform/fileInfo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>

namespace voluscope {

namespace {

constexpr int kMaxPictureSide = 16384;
// The largest pixel ratio a picture is drawn at.
constexpr double kMaxScale = 4.0;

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
TRenderSize parseRenderSize(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const size_t cross = text.find('x');
    const std::optional<int> width =
        cross == std::string::npos ? std::nullopt : pictureSide(std::string_view(text).substr(0, cross));
    const std::optional<int> height =
        cross == std::string::npos ? std::nullopt : pictureSide(std::string_view(text).substr(cross + 1));
    if (!width || !height) {
        throw THeadlessBadInput{"size must be <width>x<height> in pixels, from 1 to " +
                                std::to_string(kMaxPictureSide) + " each, not \"" + shownText(text) + "\""};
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
        throw THeadlessBadInput{"scale must be a number from 1 to " +
                                std::to_string(static_cast<int>(kMaxScale)) + " (1.5, 2, ...), not \"" +
                                shownText(text) + "\""};
    }
    return value;
}

// The picture's pixels: the size in device-independent pixels times the scale.
TRenderSize scaledRenderSize(const TRenderSize& size, double scale) {
    const auto side = [scale](int length) { return static_cast<int>(std::lround(length * scale)); };
    const TRenderSize pixels{side(size.width), side(size.height)};
    if (pixels.width > kMaxPictureSide || pixels.height > kMaxPictureSide) {
        throw THeadlessBadInput{"size times scale must stay within " + std::to_string(kMaxPictureSide) +
                                " pixels each, not " + std::to_string(pixels.width) + "x" +
                                std::to_string(pixels.height)};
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
    for (const auto* list : {&builtinExportConfigs(), &summaryExportConfigs()}) {
        for (const TExportConfigPtr& config : *list) {
            if (config->description == name) {
                return config;
            }
        }
    }
    if (changesExportConfig()->description == name) {
        return changesExportConfig();
    }
    if (access(name.c_str(), F_OK) == 0) {
        TExportConfigImport imported = importExportConfigFile(name);
        if (imported.status == TExportConfigImport::TStatus::imported) {
            return std::make_shared<const TExportConfig>(std::move(imported.config));
        }
        throw THeadlessBadInput{"cannot read the export configuration " + shownText(name) + ": " +
                                (imported.status == TExportConfigImport::TStatus::notFound
                                     ? std::string("its root element is not exportConfig")
                                     : imported.error)};
    }
    throw THeadlessBadInput{"unknown export configuration \"" + shownText(name) +
                            "\" (use \"Grouped by folder\", \"Simple file list\", \"Summary\", \"Types\", "
                            "\"Largest files\", \"Changes\", a stored configuration's description or an "
                            "exportConfig XML file)"};
}

// file.png -> file-2.png: the picture of the second scan when there are several.
std::string numberedName(const std::string& path, size_t number) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const size_t insertAt =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path.size() : dot;
    return path.substr(0, insertAt) + "-" + std::to_string(number) + path.substr(insertAt);
}

// Where an output lands. An existing file is known by its device and inode, whatever
// path, link or hard link names it; a new one by the path at which it will be created.
struct OutputTarget {
    std::string description; // e.g. "the picture map.png", for the message
    bool input = false;      // a file the run reads: inputs may share a file, outputs may not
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

// Refuses a command line whose outputs would overwrite one another or a saved scan it opens:
// the export file, the pictures, the saved scans, by name, through a link or as hard links
// of one file.
void refuseSharedFiles(const TCommandLine& commandLine, const std::vector<std::string>& pictures,
                       const std::vector<std::string>& saves) {
    std::vector<OutputTarget> targets;
    for (const TRequestedScan& scan : commandLine.requestedScans) {
        if (scan.savedScan && scan.path != "-") {
            if (auto target =
                    outputTarget("the saved scan " + shownText(scan.path) + " to open", scan.path)) {
                target->input = true;
                targets.push_back(std::move(*target));
            }
        }
        if (!scan.comparedScan.empty() && scan.comparedScan != "-") {
            if (auto target =
                    outputTarget("the saved scan " + shownText(scan.comparedScan) + " to compare with",
                                 scan.comparedScan)) {
                target->input = true;
                targets.push_back(std::move(*target));
            }
        }
    }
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
            if (!(targets[first].input && targets[second].input) && targets[first].sameAs(targets[second])) {
                throw THeadlessBadInput{targets[first].description + " and " + targets[second].description +
                                        " are the same file"};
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

} // namespace

std::string outputName(const std::string& path) {
    return path == "-" ? std::string("standard output") : path;
}

THeadlessPlan checkHeadlessInput(const TCommandLine& commandLine, TDataCache& cache) {
    const std::vector<TRequestedScan>& scans = commandLine.requestedScans;
    if (scans.empty()) {
        throw THeadlessBadInput{
            "nothing to scan: give scan <path> or open <file> before export, render or save"};
    }
    THeadlessPlan plan;
    plan.scale = parseRenderScale(commandLine.renderScale);
    plan.size = scaledRenderSize(parseRenderSize(commandLine.renderSize), plan.scale);
    if (commandLine.saveFile == "-" && scans.size() > 1) {
        throw THeadlessBadInput{"save - writes one scan to standard output; give a file name to save " +
                                std::to_string(scans.size()) + " scans"};
    }
    for (const TRequestedScan& scan : scans) {
        if (!scan.savedScan && !platform::isExistingDirectory(scan.path)) {
            throw THeadlessBadInput{shownText(scan.path) + " is not a valid path"};
        }
        const TFilterEngine filter(scan.filterText());
        std::vector<std::string> errors = filter.getErrors();
        if (!scan.comparedScan.empty()) {
            // The comparison comes with the scan.
            std::erase(errors, std::string(kChangeTermsNeedComparison));
        }
        if (!errors.empty()) {
            throw THeadlessBadInput{filterErrorLine(scan.filterText(), errors)};
        }
        if (scan.comparedScan == "-") {
            throw THeadlessBadInput{"compare reads a saved scan from a file, not from standard input"};
        }
    }
    if (!commandLine.exportFile.empty()) {
        plan.exportConfig = findExportConfig(commandLine.exportConfiguration);
        const bool everyScanCompared =
            std::all_of(scans.begin(), scans.end(),
                        [](const TRequestedScan& scan) { return !scan.comparedScan.empty(); });
        if (plan.exportConfig->fineSorting == kChangeListSorting && !everyScanCompared) {
            throw THeadlessBadInput{"the export configuration \"" +
                                    shownText(plan.exportConfig->description) +
                                    "\" lists the changes since a saved scan: give compare <file> after "
                                    "each scan or open"};
        }
    }
    for (size_t index = 0; !commandLine.renderFile.empty() && index < scans.size(); ++index) {
        plan.pictures.push_back(scans.size() > 1 ? numberedName(commandLine.renderFile, index + 1)
                                                 : commandLine.renderFile);
    }
    for (size_t index = 0; !commandLine.saveFile.empty() && index < scans.size(); ++index) {
        plan.saves.push_back(scans.size() > 1 ? numberedName(commandLine.saveFile, index + 1)
                                              : commandLine.saveFile);
    }
    refuseSharedFiles(commandLine, plan.pictures, plan.saves);
    // Saved scans are loaded before anything is written: a faulty file is bad input.
    plan.loaded.resize(scans.size());
    for (size_t index = 0; index < scans.size(); ++index) {
        if (scans[index].savedScan) {
            plan.loaded[index] = loadSavedScan(cache, scans[index].path);
            if (!plan.loaded[index].error.empty()) {
                throw THeadlessBadInput{"cannot open the saved scan " + shownText(scans[index].path) + ": " +
                                        shownText(plan.loaded[index].error)};
            }
        }
    }
    plan.compared.resize(scans.size());
    std::map<std::string, std::shared_ptr<TSavedScan>> comparedByPath;
    for (size_t index = 0; index < scans.size(); ++index) {
        const std::string& path = scans[index].comparedScan;
        if (path.empty()) {
            continue;
        }
        std::shared_ptr<TSavedScan>& compared = comparedByPath[path];
        if (!compared) {
            compared = std::make_shared<TSavedScan>(loadSavedScan(cache, path));
            if (!compared->error.empty()) {
                throw THeadlessBadInput{"cannot open the saved scan " + shownText(path) +
                                        " to compare with: " + shownText(compared->error)};
            }
        }
        plan.compared[index] = compared;
    }
    return plan;
}

} // namespace voluscope
