// How the node tree knows the treemap nodes that show its elements, without depending on
// the treemap: every treemap node starts with a TTreeMapNodeLink, through which an element
// keeps the list of its treemap nodes (one per view), and treemap nodes are created through
// a factory that the treemap layer implements for one view and its settings.
#pragma once

#include <cstddef>
#include <cstdint>

namespace voluscope {

class TTreeMapNode; // defined by the treemap layer; derives from TTreeMapNodeLink
class TTreeMapView; // the view that owns a treemap tree; defined by the treemap layer
class TDriveNode;
class TFolderNode;
class TFileNode;
class TFreeSpaceNode;
class TUnknownSpaceNode;
class TDeletedSinceNode;

// Treemap nodes live in slabs of this many bytes, aligned to it, whose first word names
// the view that owns them: a node finds its view without a field of its own.
inline constexpr size_t kTreeMapSlabBytes = size_t{256} * 1024;

struct TTreeMapNodeLink {
    // Next treemap node of the same element while live (a pool may reuse the field later).
    TTreeMapNodeLink* link = nullptr;

    // The view whose treemap tree this node belongs to.
    TTreeMapView* ownerView() const {
        const auto slab = reinterpret_cast<uintptr_t>(this) & ~(uintptr_t{kTreeMapSlabBytes} - 1);
        return *reinterpret_cast<TTreeMapView* const*>(slab);
    }
};

// Creates the treemap node of an element under `parent` (null for a view's root) for one
// view; returns the new node, owned by the treemap layer's pools.
class TTreeMapNodeFactory {
public:
    virtual ~TTreeMapNodeFactory() = default;
    virtual TTreeMapNode* createDriveTreeMapNode(TTreeMapNode* parent, TDriveNode* element) = 0;
    virtual TTreeMapNode* createFolderTreeMapNode(TTreeMapNode* parent, TFolderNode* element) = 0;
    virtual TTreeMapNode* createFileTreeMapNode(TTreeMapNode* parent, TFileNode* element) = 0;
    virtual TTreeMapNode* createFreeSpaceTreeMapNode(TTreeMapNode* parent, TFreeSpaceNode* element) = 0;
    virtual TTreeMapNode* createUnknownSpaceTreeMapNode(TTreeMapNode* parent, TUnknownSpaceNode* element) = 0;
    virtual TTreeMapNode* createDeletedSinceTreeMapNode(TTreeMapNode* parent, TDeletedSinceNode* element) = 0;
};

} // namespace voluscope
