// Pseudo node for what went from a container since an earlier scan: one per container of
// a compared tree that lost elements (model/scanComparison.h), owned by the comparison.
// It stands beside the container's children without being one of them (standBeside), so
// the tree, its lists and its sizes never change; only a compared view shows it.
#pragma once

#include "model/fileSystemNode.h"

#include <cstddef>
#include <memory>

namespace voluscope {

class TDeletedSinceNode;

// Ends a deleted-since node without touching its container.
struct TDeletedSinceNodeDestroyer {
    void operator()(TDeletedSinceNode* node) const;
};
using TDeletedSinceNodePtr = std::unique_ptr<TDeletedSinceNode, TDeletedSinceNodeDestroyer>;

class TDeletedSinceNode : public TFileSystemNode {
public:
    // A node on the heap for the `count` elements gone from `container`, holding their
    // sizes together; named "Deleted since: 2 elements".
    static TDeletedSinceNodePtr create(TFileSystemNode& container, int64_t size, int64_t diskSize,
                                       size_t count);

    TTreeMapNode* createTreeMapNode(TTreeMapNodeFactory& factory, TTreeMapNode* parent) override;
    bool isSeen() const override { return true; }

private:
    friend struct TDeletedSinceNodeDestroyer;
    TDeletedSinceNode(std::string_view name, const Values& values);
    static void end(TDeletedSinceNode* node) { destroyBeside(node); }
};

} // namespace voluscope
