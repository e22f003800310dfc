// Treemap nodes of folders.
#pragma once

#include "treemap/treeMapNode.h"

namespace voluscope {

// Gives container nodes their folder variant, obtained through create(), returned through
// release() and coloured by the folder ramp.
class TFolderNode;

class TFolderTreeMapNode : public TContainerTreeMapNode {
public:
    static TFolderTreeMapNode* create(TTreeMapView* view, TTreeMapNode* parent, TFileSystemNode* element,
                                      const TConfig& settings);
    void release() override;
    const TColorRamp& getColorRamp(const TConfig& settings) const override;

protected:
    // Not public: the befriended pool constructs the nodes.
    TFolderTreeMapNode() = default;
    template <typename T>
    friend class TTreeMapNodePool;
};

} // namespace voluscope
