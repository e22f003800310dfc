// The root of a whole drive (a mount point): a folder whose first two children are the
// pseudo nodes for the volume's free space and for the space not yet scanned.
#pragma once

#include "model/folderNode.h"

namespace voluscope {

class TFreeSpaceNode;
class TUnknownSpaceNode;

class TDriveNode : public TFolderNode {
public:
    // A drive root named by its mount point, with its free-space and unknown-space nodes.
    static TDriveNode* create(TNodeProxy* proxy, TFileSystemNode* parent, std::string_view name);

    // Creates the drive's treemap node, then those of its two pseudo nodes under it.
    TTreeMapNode* createTreeMapNode(TTreeMapNodeFactory& factory, TTreeMapNode* parent) override;
    bool isDrive() const override { return true; }
    bool isFolder() const override { return false; }

    // The pseudo nodes are the first two children, free space first, for the node's life.
    TFreeSpaceNode* freeSpaceNode() const;
    TUnknownSpaceNode* unknownSpaceNode() const;

private:
    TDriveNode(TNodeProxy* proxy, TFileSystemNode* parent, std::string_view name);
};

} // namespace voluscope
