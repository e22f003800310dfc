// The free-space element of a drive view: its size is the volume's free bytes while the
// view shows free space, else 0; it never adds to the drive's accumulated sizes.
#pragma once

#include "treemap/fileTreeMapNode.h"

namespace voluscope {

class TFreeSpaceTreeMapNode : public TFileTreeMapNode {
public:
    static TFreeSpaceTreeMapNode* create(TTreeMapView* view, TTreeMapNode* parent, TFileSystemNode* element,
                                         const TConfig& settings);
    void release() override;
    bool canDropWhenEmpty() const override { return false; }
    int64_t getSize() const override;
    int64_t getDiskSize() const override { return getSize(); }
    const TColorRamp& getColorRamp(const TConfig& settings) const override;
    std::string getSizeText() const override { return getDiskSizeText(); }
    bool isVisible() const override { return TTreeMapNode::isVisible() && getDiskSize() != 0; }

private:
    TFreeSpaceTreeMapNode() = default;
    template <typename T>
    friend class TTreeMapNodePool;
};

} // namespace voluscope
