// The deleted-since element of a compared view: what went from its folder since the
// earlier scan, sized by their disk sizes together. It counts nothing towards its folder's
// sums (they stay those of what is there); its folder and every ancestor lay out its size
// on top of their own (TTreeMapNode::layoutDiskSize), as a drive lays out its free space.
#pragma once

#include "treemap/fileTreeMapNode.h"

namespace voluscope {

class TDeletedSinceTreeMapNode : public TFileTreeMapNode {
public:
    static TDeletedSinceTreeMapNode* create(TTreeMapView* view, TTreeMapNode* parent,
                                            TFileSystemNode* element, const TConfig& settings);
    void release() override;
    bool canDropWhenEmpty() const override { return false; }
    // The gone elements' sizes together, which its element holds.
    int64_t getSize() const override { return getNode() ? getNode()->getStoredSize() : 0; }
    int64_t getDiskSize() const override { return goneDiskSize(); }
    const TColorRamp& getColorRamp(const TConfig& settings) const override;

private:
    TDeletedSinceTreeMapNode() { markDeletedSince(); }
    template <typename T>
    friend class TTreeMapNodePool;
};

} // namespace voluscope
