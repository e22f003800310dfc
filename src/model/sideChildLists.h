// The children lists of nodes without a slot for one: files in a node arena, which get
// children only as stream hosts. Keeping the few lists aside spares the millions of plain
// files 8 bytes each. Changed under the tree's write lock; the mutex also lets a loader
// that builds a detached subtree use it beside readers of other nodes.
#pragma once

#include <mutex>
#include <unordered_map>
#include <vector>

namespace voluscope {

class TFileSystemNode;

class TSideChildLists {
public:
    using List = std::vector<TFileSystemNode*>;

    // The list of `node`, or null. The list stays where it is until dropped.
    List* find(const TFileSystemNode* node) const;
    // The list of `node`, made empty when it has none.
    List& make(const TFileSystemNode* node);
    void drop(const TFileSystemNode* node);

private:
    mutable std::mutex mutex_;
    // Elements of an unordered map keep their address through rehashing.
    mutable std::unordered_map<const TFileSystemNode*, List> lists_;
};

} // namespace voluscope
