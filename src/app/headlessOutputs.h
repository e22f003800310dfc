// The files of a headless run: opened before the first scan, each written beside its target
// and put in its place only once the whole run has succeeded, so that a refused, failed or
// killed run leaves every existing file as it was.
#pragma once

#include "app/headlessInput.h"
#include "platform/replacingFile.h"

#include <optional>
#include <string>
#include <vector>

namespace voluscope {

struct THeadlessOutput {
    std::string path; // as the command line gave it ("-" is standard output)
    platform::TReplacingFile file;

    // The line of a failed write: the output, the reason, and what became of the file.
    std::string failureLine(const std::string& reason) const;
};

class THeadlessOutputs {
public:
    // Opens the export file and every saved scan and picture of `plan`; throws
    // THeadlessBadInput naming the first that cannot be written, with nothing changed.
    THeadlessOutputs(const TCommandLine& commandLine, const THeadlessPlan& plan);

    std::optional<THeadlessOutput> exportFile;
    std::vector<THeadlessOutput> saves;    // one per scan, or none
    std::vector<THeadlessOutput> pictures; // one per scan, or none

    // Flushes every output, then puts each in its place. Nothing on success, else the line
    // that names the output that failed and why.
    std::optional<std::string> commitAll();
};

} // namespace voluscope
