// The element menu of a view: what a file manager offers for one file or folder (open it,
// show it in its folder, copy its path, move it to the trash). The scanned root is never
// offered to the trash; nothing is removed from a view here: the change watch reports what
// the file system did.
#pragma once

#include "config/cleanupAction.h"

#include <QPoint>

#include <functional>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace voluscope {

enum class TElementCommand { open, openContainingFolder, copyPath, moveToTrash };

struct TShownElement;

// Runs `command` on the file or folder at `path`. Move to Trash asks first ("Move to
// Trash", Yes/No). True when the command ran; a failure says why in a message box.
bool runElementCommand(TElementCommand command, const std::string& path);

// The same on the element a view shows: when the command runs (after the question), the
// element is reached again from its root one name at a time, following no link, and a
// command that acts on the file system (all but Copy path) refuses with a message when what
// it finds is not the element shown. Move to Trash moves the entry it found.
bool runElementCommand(TElementCommand command, const TShownElement& element);

// Fills `menu` with the commands for `path`; Move to Trash only when `mayTrash`.
void fillElementMenu(QMenu& menu, const std::string& path, bool mayTrash);

// The cleanup actions a menu offers after its own commands, and what runs the one chosen
// (true when it started).
struct TCleanupMenu {
    std::vector<TCleanupAction> actions;
    std::function<bool(const TCleanupAction&)> run;
};

// Adds `actions` to `menu` after a separator, with their shortcuts shown; an entry's data
// is kCleanupEntryBase + the action's index.
inline constexpr int kCleanupEntryBase = 1000;
void addCleanupEntries(QMenu& menu, const std::vector<TCleanupAction>& actions);

// Shows the element's menu at `screenPoint` over `owner`, modally, and runs the command the
// user picks. True when a command ran.
// With `element`, the command runs on it as runElementCommand(command, element) does; with
// `cleanup`, its actions follow the commands.
bool showContextMenu(QWidget* owner, const std::string& path, bool mayTrash, const QPoint& screenPoint,
                     const TShownElement* element = nullptr, const TCleanupMenu* cleanup = nullptr);

} // namespace voluscope
