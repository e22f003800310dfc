// Treemap nodes of files: a plain file or a stream is a leaf; a file whose element holds
// streams when the node is made (a stream host) gets a node with room for children. Both
// take the colour of the file class.
#pragma once

#include "treemap/treeMapNode.h"

namespace voluscope {

class TFileTreeMapNode : public TTreeMapNode {
public:
    // A stream host's node when the element is a container, else a leaf.
    static TTreeMapNode* create(TTreeMapView* view, TTreeMapNode* parent, TFileSystemNode* element,
                                const TConfig& settings);
    void release() override;
    const TColorRamp& getColorRamp(const TConfig& settings) const override;

protected:
    TFileTreeMapNode() = default;
    template <typename T>
    friend class TTreeMapNodePool;
};

class TStreamHostTreeMapNode : public TContainerTreeMapNode {
public:
    static TStreamHostTreeMapNode* create(TTreeMapView* view, TTreeMapNode* parent, TFileSystemNode* element,
                                          const TConfig& settings);
    void release() override;
    const TColorRamp& getColorRamp(const TConfig& settings) const override;

private:
    TStreamHostTreeMapNode() = default;
    template <typename T>
    friend class TTreeMapNodePool;
};

} // namespace voluscope
