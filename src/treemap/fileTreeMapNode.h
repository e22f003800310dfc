// Treemap nodes of files, stream hosts and streams; their colour follows the file class.
#pragma once

#include "treemap/treeMapNode.h"

namespace voluscope {

class TFileTreeMapNode : public TTreeMapNode {
public:
    static TFileTreeMapNode* create(TTreeMapView* view, TTreeMapNode* parent, TFileSystemNode* element,
                                    const TConfig& settings);
    void release() override;
    const TColorRamp& getColorRamp(const TConfig& settings) const override;

protected:
    TFileTreeMapNode() = default;
    template <typename T>
    friend class TTreeMapNodePool;
};

} // namespace voluscope
