// A node's root path and names, and opening its folder from the root.
#include "model/nodeLocation.h"

#include "model/fileSystemNode.h"
#include "platform/folderBeneath.h"

#include <algorithm>

namespace voluscope {

TNodeLocation locateNode(const TFileSystemNode& node) {
    TNodeLocation location;
    const TFileSystemNode* at = &node;
    for (; at->getParent(); at = at->getParent()) {
        location.names.emplace_back(at->getName());
    }
    location.rootPath = std::string(at->getName());
    std::reverse(location.names.begin(), location.names.end());
    return location;
}

platform::UniqueFd openLocatedFolder(const TNodeLocation& location) {
    return platform::openFolderBeneath(location.rootPath, location.names);
}

} // namespace voluscope
