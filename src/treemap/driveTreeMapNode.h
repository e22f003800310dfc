// Treemap nodes of drive roots: their disk size is the drive's capacity less what the
// view does not show of free and unknown space.
#pragma once

#include "treemap/folderTreeMapNode.h"

namespace voluscope {

class TDriveTreeMapNode : public TFolderTreeMapNode {
public:
    static TDriveTreeMapNode* create(TTreeMapView* view, TTreeMapNode* parent, TFileSystemNode* element,
                                     const TConfig& settings);
    void release() override;
    int64_t getDiskSize() const override;
    const TColorRamp& getColorRamp(const TConfig& settings) const override;

    // The drive's figures: capacity C, free bytes F (queried now), the accumulated disk
    // size A of what this view shows, and the unknown space C - F - A.
    int64_t capacity() const;
    int64_t freeBytes() const;
    int64_t unknownBytes() const;

private:
    TDriveTreeMapNode() = default;
    template <typename T>
    friend class TTreeMapNodePool;
};

} // namespace voluscope
