// The export run: the header, detail and footer passes over the view's focus subtree, into
// a preview text or a file. It knows no window: the export dialog and the command line
// drive it, show its progress and ask it to stop through the callbacks below.
#pragma once

#include "config/exportConfig.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace voluscope {

class TNodeProxy;
class TTreeMapNode;
class TScanComparison;

// The fine sorting of an export that lists what changed since an earlier scan instead of
// walking the elements: the detail runs once per line of the change list of the focus
// (model/scanComparison.h: listChanges), largest difference first, at nesting level 1.
// Without a comparison the elements are walked unsorted.
inline constexpr std::string_view kChangeListSorting = "change";

// A preview evaluates the detail template for at most this many elements; the next one is
// still counted (the footer sees 101) and the walk stops there.
inline constexpr uint32_t kPreviewElementLimit = 100;

// Range of the dialog's progress bar.
inline constexpr int kExportProgressRange = 10000;

enum class TExportOutcome {
    completed,   // every pass ran
    aborted,     // stopped on request after a file; the footer was still written
    writeFailed, // a write failed; nothing after the failure was written
    cannotOpen,  // the file could not be opened; nothing was written
};

struct TExportResult {
    TExportOutcome outcome = TExportOutcome::completed;
    // What the dialog shows: "Export completed", "Export aborted, output file is
    // incomplete", "Export failed, output file is incomplete: <reason>" or "Cannot open
    // file for writing".
    std::string message;
    // The system's reason of a failure (strerror text); empty otherwise.
    std::string reason;
    // The detail pass's element count (as the footer saw it).
    uint32_t count = 0;
};

// How a file export reports and stops. Both may be empty.
struct TExportProgress {
    // Called after every file element whose text went out, with the disk bytes of the
    // files so far and the focus element's disk size. The dialog moves its progress bar
    // (see exportProgressPosition) and lets the user interface process pending events;
    // the run holds the tree's read lock meanwhile.
    std::function<void(uint64_t done, uint64_t total)> fileWritten;
    // Asked right after fileWritten; true stops the walk (the footer is still written).
    std::function<bool()> abortRequested;
};

// The progress bar's position: done / total x 10000 with the fraction dropped, total 0
// taken as 1, and at most 10000 (streams of a file count beside their file).
int exportProgressPosition(uint64_t done, uint64_t total);

// The preview text of `config` for the subtree under `focus`: header, the detail of the
// first kPreviewElementLimit elements and footer. Holds `lock`'s read lock throughout.
std::string previewExport(const TExportConfig& config, const TTreeMapNode& focus, TNodeProxy& lock);

// Writes the export of the subtree under `focus` to the file at `path`, created or
// emptied. Every non-empty evaluation is written at once, as UTF-8 bytes with exactly the
// line breaks the templates produce. Holds `lock`'s read lock while the passes run. The
// file is closed on every path; a failed write, flush or close ends the export as
// writeFailed, never as completed.
TExportResult exportToFile(const TExportConfig& config, const TTreeMapNode& focus, TNodeProxy& lock,
                           const std::string& path, const TExportProgress& progress = {});

// The same passes written to the open descriptor `fd` (appending where it stands), which
// stays open: several exports can follow one another in one file. A failed write ends the
// export as writeFailed.
// With `comparison` (by default the one the focus's view holds its scan against, if any:
// so for the preview and the file export too) the change tags have values and a
// configuration sorted by kChangeListSorting lists the changes.
TExportResult exportToDescriptor(const TExportConfig& config, const TTreeMapNode& focus, TNodeProxy& lock,
                                 int fd, const TExportProgress& progress = {},
                                 const TScanComparison* comparison = nullptr);

// Flushes a file written by exportToDescriptor to its device and closes it (taking
// ownership of `fd`); nothing on success, else the system's reason. Devices and pipes,
// which cannot be flushed, are only closed.
std::optional<std::string> finishExportFile(int fd);

} // namespace voluscope
