// The freedesktop trash: moving a file or folder where the desktop's file manager finds it
// again (files/ for the item, info/ for where it came from and when).
#pragma once

#include <fcntl.h>

#include <string>

namespace voluscope::platform {

struct TTrashResult {
    bool moved = false;
    std::string trashedPath; // where the item went, when moved
    std::string error;       // why it stayed where it was, when not moved
};

// Moves `path` (absolute; a link is moved, not what it points to) into the desktop's trash,
// where file managers look for it, creating the trash folders that are missing: the home
// trash $XDG_DATA_HOME/Trash (~/.local/share/Trash without that variable) for an item on
// the home trash's file system, else the trash at the top of the item's own file system
// ($topdir/.Trash/$uid when the administrator set that up, else $topdir/.Trash-$uid). Never
// anywhere else: when no real trash can take the item, it stays in place and `error` says why.
// With `folderFd` (an open folder other than AT_FDCWD), the item moved is the entry of
// `path`'s last name in that folder, whatever the path's folders lead to now; `path` is
// what the trash records as its origin.
TTrashResult moveToTrash(const std::string& path, int folderFd = AT_FDCWD);

// `path` written as the Path key of a .trashinfo file: every byte but letters, digits, "/"
// and "-_.~" as %XX.
std::string trashInfoPath(const std::string& path);

} // namespace voluscope::platform
