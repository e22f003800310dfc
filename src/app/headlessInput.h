// The checks of a headless run, made before anything is scanned or written: the command
// line's words, the filters, the export configuration, the outputs against each other and
// against the inputs, and the saved scans to open.
#pragma once

#include "app/commandLine.h"
#include "cache/dataCache.h"
#include "export/exportConfigs.h"

#include <memory>
#include <string>
#include <vector>

namespace voluscope {

// Thrown by the checks: the one line that says what is wrong with the input.
struct THeadlessBadInput {
    std::string message;
};

struct TRenderSize {
    int width = 1920;
    int height = 1080;
};

// What a checked command line asks for, one entry per requested scan where it is a list.
struct THeadlessPlan {
    TRenderSize size;                  // the picture's pixels: the size given times the scale
    double scale = 1.0;                // the pixel ratio the pictures are drawn at
    TExportConfigPtr exportConfig;     // null without export
    std::vector<std::string> pictures; // file.png, or file-1.png, file-2.png... with several scans
    std::vector<std::string> saves;    // the same for saved scans
    std::vector<TSavedScan> loaded;    // the opened saved scans (empty entries for scans)
    // The saved scan each scan is compared with (null without compare); one load per file.
    std::vector<std::shared_ptr<TSavedScan>> compared;
};

// Checks everything a headless run needs and loads its saved scans into `cache`; throws
// THeadlessBadInput on the first fault found. Writes nothing.
THeadlessPlan checkHeadlessInput(const TCommandLine& commandLine, TDataCache& cache);

// The output's name in messages: "standard output" for "-".
std::string outputName(const std::string& path);

} // namespace voluscope
