// Folder nodes.
#include "model/folderNode.h"

#include <new>

namespace voluscope {

// Builds folder nodes in a single block that also holds the name, and lets a tree map factory make
// the matching view node through a virtual call.
TFolderNode::TFolderNode(TNodeProxy* proxy, TFileSystemNode* parent, std::string_view name)
    : TFileSystemNode(proxy, parent, name, Values{}, TChildSlot::always) {}

TFolderNode* TFolderNode::create(TNodeProxy* proxy, TFileSystemNode* parent, std::string_view name) {
    static_assert(sizeof(TFolderNode) == sizeof(TFileSystemNode), "the name is stored in the node's block");
    static_assert(sizeof(TFolderNode) == sizeof(TFileSystemNode), "node classes add no fields");
    // The block is sized for this name, so the constructor must get the same name and child slot
    // as allocate.
    return ::new (allocate(proxy, sizeof(TFolderNode), name.size(), TChildSlot::always))
        TFolderNode(proxy, parent, name);
}

TTreeMapNode* TFolderNode::createTreeMapNode(TTreeMapNodeFactory& factory, TTreeMapNode* parent) {
    return factory.createFolderTreeMapNode(parent, this);
}

} // namespace voluscope
