// Pseudo node for the space of a drive root not yet accounted for. The tree keeps no
// figure for it (both sizes read 0); each view derives it from the capacity, the free
// bytes and what its own treemap has accumulated.
#pragma once

#include "model/fileSystemNode.h"

namespace voluscope {

class TUnknownSpaceNode : public TFileSystemNode {
public:
    static TUnknownSpaceNode* create(TNodeProxy* proxy, TFileSystemNode* parent, std::string_view name);

    TTreeMapNode* createTreeMapNode(TTreeMapNodeFactory& factory, TTreeMapNode* parent) override;
    int64_t getSize() const override { return 0; }
    int64_t getDiskSize() const override { return 0; }
    bool isFolder() const override { return true; }
    bool isSeen() const override { return true; }

private:
    TUnknownSpaceNode(TNodeProxy* proxy, TFileSystemNode* parent, std::string_view name);
};

} // namespace voluscope
