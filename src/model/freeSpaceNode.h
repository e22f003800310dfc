// Pseudo node for the free space of a drive root; its sizes are the volume's free bytes,
// read at every call, and never count towards the drive's own sizes.
#pragma once

#include "model/fileSystemNode.h"

namespace voluscope {

class TFreeSpaceNode : public TFileSystemNode {
public:
    static TFreeSpaceNode* create(TNodeProxy* proxy, TFileSystemNode* parent, std::string_view name);

    TTreeMapNode* createTreeMapNode(TTreeMapNodeFactory& factory, TTreeMapNode* parent) override;
    int64_t getSize() const override;
    int64_t getDiskSize() const override;
    bool isFolder() const override { return true; }
    bool isSeen() const override { return true; }

private:
    TFreeSpaceNode(TNodeProxy* proxy, TFileSystemNode* parent, std::string_view name);
};

} // namespace voluscope
