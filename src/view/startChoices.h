// What the start window does without widgets: the folder check with its "Bad Path" message,
// the ";" separated path field, dropped folders, and the views a start opens, in order.
#pragma once

#include "platform/driveList.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voluscope {

// What the start window asks of the main window.
class TStartWindowHost {
public:
    virtual ~TStartWindowHost() = default;
    // Opens a new view on `path` under the display name `caption` with the filter `filterText`.
    virtual void openView(const std::string& path, const std::string& caption,
                          const std::string& filterText) = 0;
};

// True when `path` names an existing folder (links followed). Otherwise shows the message
// path + " is not a valid path" captioned "Bad Path" with an OK button, and returns false.
bool validateFolderPath(const std::string& path);

// The pieces of a path field between ";" in order, empty pieces dropped, blanks kept.
std::vector<std::string> splitPathField(std::string_view text);

// One view to open: its path and display name.
struct TViewRequest {
    std::string path;
    std::string caption;
    bool operator==(const TViewRequest&) const = default;
};

// The views a start opens, in the order to open them: the last choice first, so that the first
// choice's view ends up on top. Every choice is checked with validateFolderPath first, in the
// order given; at the first failure (its message shown) the answer is empty and nothing opens.
std::optional<std::vector<TViewRequest>> checkedViewRequests(const std::vector<TViewRequest>& choices);

// The views for the text of the path field: each piece is its own path and display name.
std::optional<std::vector<TViewRequest>> typedPathRequests(std::string_view fieldText);

// The path field's new text for dropped items: every item is checked in order; at the first
// that is not a folder (its message shown) the answer is empty and the field keeps its text;
// otherwise the items joined with ";".
std::optional<std::string> droppedPathsText(const std::vector<std::string>& droppedPaths);

// The resource name of the picture of a drive kind, e.g. "drive_fixed".
std::string driveIconName(platform::TDriveKind kind);

} // namespace voluscope
