// The unknown-space element of a drive view: capacity less free bytes less what the view
// has accumulated, while the view shows unknown space, else 0.
#pragma once

#include "treemap/fileTreeMapNode.h"

namespace voluscope {

class TUnknownSpaceTreeMapNode : public TFileTreeMapNode {
public:
    static TUnknownSpaceTreeMapNode* create(TTreeMapView* view, TTreeMapNode* parent,
                                            TFileSystemNode* element, const TConfig& settings);
    void release() override;
    bool canDropWhenEmpty() const override { return false; }
    int64_t getSize() const override;
    int64_t getDiskSize() const override { return getSize(); }
    const TColorRamp& getColorRamp(const TConfig& settings) const override;
    std::string getSizeText() const override { return getDiskSizeText(); }
    bool isVisible() const override { return TTreeMapNode::isVisible() && getDiskSize() != 0; }

private:
    TUnknownSpaceTreeMapNode() = default;
    template <typename T>
    friend class TTreeMapNodePool;
};

} // namespace voluscope
