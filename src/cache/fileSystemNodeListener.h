// What every view implements to hear about changes of any node tree (and to be told to
// take the lock or close). The node calls (added, modified, removed, sizes settled) come on
// the thread that changed the tree, inside its write lock; a listener must not wait for the
// user-interface thread there.
#pragma once

#include "model/nodeProxy.h"

#include <cstdint>

namespace voluscope {

class TFileSystemNode;
struct TFileModifiedAttributes;

class TFileSystemNodeListener {
public:
    virtual ~TFileSystemNodeListener() = default;

    virtual void lockForWrite() = 0;
    virtual void unlockForWrite() = 0;
    virtual void closeView() = 0;
    // A node was attached to some tree (every listener hears about every tree).
    virtual TSyncResult nodeAdded(TFileSystemNode* node, uint8_t inheritedTags) = 0;
    // A node's information changed: sizes, times, tags or (with both names set) its name.
    virtual TSyncResult nodeModified(TFileSystemNode* node, uint8_t inheritedTags,
                                     const TFileModifiedAttributes& change) = 0;
    // A node is about to be destroyed; it is still attached and intact during the call.
    virtual TSyncResult nodeRemoved(TFileSystemNode* node) = 0;
    // The sizes a size batch held back at `folder` (model/sizeBatch.h) have reached its
    // ancestors: a listener that keeps sums above the folder passes its own up now.
    virtual void sizesSettled(TFileSystemNode* folder) { (void)folder; }
    // True when `node` is the root this view shows.
    virtual bool isRootNode(const TFileSystemNode* node) const = 0;
};

} // namespace voluscope
