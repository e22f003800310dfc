// Where a node lies on disk, as its root's path and the names below it, so that folders
// can be opened from the root one name at a time instead of through a path text.
#pragma once

#include "platform/uniqueFd.h"

#include <string>
#include <vector>

namespace voluscope {

class TFileSystemNode;

struct TNodeLocation {
    std::string rootPath;           // the tree's root node's name: its path
    std::vector<std::string> names; // from below the root down to the node; none for the root
};

// The location of `node`. Read lock held.
TNodeLocation locateNode(const TFileSystemNode& node);

// Opens the folder at `location` from its root one name at a time, following no link and
// leaving the root's file system nowhere (see platform::openFolderBeneath). Takes no lock.
platform::UniqueFd openLocatedFolder(const TNodeLocation& location);

} // namespace voluscope
