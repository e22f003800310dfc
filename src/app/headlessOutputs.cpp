// The files of a headless run, written beside their targets and committed together.
#include "app/headlessOutputs.h"

#include "app/shownText.h"

#include <cstring>

namespace voluscope {

namespace {

// An open failure is thrown as bad input, not returned, so runHeadless ends with kExitBadInput
// before the first scan starts.
THeadlessOutput openOutput(const std::string& path) {
    THeadlessOutput output{path, {}};
    if (const int code = output.file.open(path); code != 0) {
        throw THeadlessBadInput{"cannot write " + shownText(outputName(path)) + ": " + std::strerror(code)};
    }
    return output;
}

} // namespace

// The ending depends on inPlace(): a file written in place may already hold part of the new bytes,
// while otherwise the target is still untouched, as in "writing a.png failed (reason); a.png was
// left as it was".
std::string THeadlessOutput::failureLine(const std::string& reason) const {
    const std::string name = shownText(outputName(path));
    return "writing " + name + " failed (" + reason + "); " +
           (file.inPlace() ? std::string("the output is incomplete") : name + " was left as it was");
}

THeadlessOutputs::THeadlessOutputs(const TCommandLine& commandLine, const THeadlessPlan& plan) {
    if (!commandLine.exportFile.empty()) {
        exportFile = openOutput(commandLine.exportFile);
    }
    // Entries keep the plan's order, because runScan picks a scan's save and picture by the scan's
    // index.
    for (const std::string& save : plan.saves) {
        saves.push_back(openOutput(save));
    }
    for (const std::string& picture : plan.pictures) {
        pictures.push_back(openOutput(picture));
    }
}

std::optional<std::string> THeadlessOutputs::commitAll() {
    // Pointers into the members stay valid because nothing is added to the vectors during the
    // call; their order decides which failure is reported first.
    std::vector<THeadlessOutput*> all;
    if (exportFile) {
        all.push_back(&*exportFile);
    }
    for (THeadlessOutput& output : saves) {
        all.push_back(&output);
    }
    for (THeadlessOutput& output : pictures) {
        all.push_back(&output);
    }
    // Delayed writes fail at the flush: every output is flushed before any replaces its target.
    for (THeadlessOutput* output : all) {
        if (const int code = output->file.flush(); code != 0) {
            return output->failureLine(std::strerror(code));
        }
    }
    // The first failed commit ends the loop, leaving later outputs uncommitted.
    for (THeadlessOutput* output : all) {
        if (const int code = output->file.commit(); code != 0) {
            return output->failureLine(std::strerror(code));
        }
    }
    return std::nullopt;
}

} // namespace voluscope
