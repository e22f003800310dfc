// The free-space pseudo node.
#include "model/freeSpaceNode.h"

#include <new>

namespace voluscope {

// Gives a parent's free bytes a place among its children: the node is built with empty stored
// values and marked pseudo, and both size queries go to the parent, so no size is kept here.
TFreeSpaceNode::TFreeSpaceNode(TNodeProxy* proxy, TFileSystemNode* parent, std::string_view name)
    : TFileSystemNode(proxy, parent, name, Values{}, TChildSlot::always) {
    markPseudo();
}

TFreeSpaceNode* TFreeSpaceNode::create(TNodeProxy* proxy, TFileSystemNode* parent, std::string_view name) {
    static_assert(sizeof(TFreeSpaceNode) == sizeof(TFileSystemNode),
                  "the name is stored in the node's block");
    static_assert(sizeof(TFreeSpaceNode) == sizeof(TFileSystemNode), "node classes add no fields");
    // The block has room for the name's bytes too; allocation and constructor must get the same
    // name and child slot.
    return ::new (allocate(proxy, sizeof(TFreeSpaceNode), name.size(), TChildSlot::always))
        TFreeSpaceNode(proxy, parent, name);
}

int64_t TFreeSpaceNode::getSize() const {
    // A node without a parent answers 0.
    return getParent() ? getParent()->getFreeBytes() : 0;
}

int64_t TFreeSpaceNode::getDiskSize() const {
    return getSize();
}

TTreeMapNode* TFreeSpaceNode::createTreeMapNode(TTreeMapNodeFactory& factory, TTreeMapNode* parent) {
    return factory.createFreeSpaceTreeMapNode(parent, this);
}

} // namespace voluscope
