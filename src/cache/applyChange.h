// Applying one change record of the watch thread to a node tree: additions, removals,
// size changes and renames, by a path relative to a folder node.
#pragma once

#include "model/nodeProxy.h"
#include "platform/changeWatcher.h"

#include <cstdint>
#include <string_view>

namespace voluscope {

class TFileSystemNode;

// Applies the record (`action` added, removed, modified, renamed with `newPath` the
// new name's path, or the new name alone) for `path` ("/"-separated, relative to `folder`).
// Folders on the way that the tree lacks are created (not scanned). Removals, refreshes and
// renames wait, with the read lock released, until no scan runs in the folder concerned.
// A rename whose two paths lie in different folders is applied as a removal and an
// addition. True when handled (or nothing was to do); false when abandoned (`thread` asked
// to stop, the folder ended while waiting, or a refresh failed). Caller holds the read lock.
bool applyChange(TFileSystemNode& folder, TScanControl& thread, std::string_view path,
                 std::string_view newPath, platform::TChangeAction action);

// Creates the node of a new entry `name` of `folder` from what the file system says now: a
// folder (scanned afterwards, under the read lock, when `scanNewFolder`) or a file with its
// sizes, attributes and times (zeros when it cannot be examined), and broadcasts
// node-added. Symbolic links and mount points get no node, as in a scan. The caller holds
// the read lock (and may hold the write lock when it does not ask for a scan).
void addEntry(TFileSystemNode& folder, TScanControl& thread, std::string_view name, bool scanNewFolder);

} // namespace voluscope
