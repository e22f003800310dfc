// The unknown-space pseudo node.
#include "model/unknownSpaceNode.h"

#include <new>

namespace voluscope {

// Builds the pseudo node in two steps: create obtains a block sized for the node and its name,
// then constructs the node inside it. Its class adds behaviour but no fields.
TUnknownSpaceNode::TUnknownSpaceNode(TNodeProxy* proxy, TFileSystemNode* parent, std::string_view name)
    : TFileSystemNode(proxy, parent, name, Values{}, TChildSlot::always) {
    markPseudo();
}

TUnknownSpaceNode* TUnknownSpaceNode::create(TNodeProxy* proxy, TFileSystemNode* parent,
                                             std::string_view name) {
    static_assert(sizeof(TUnknownSpaceNode) == sizeof(TFileSystemNode),
                  "the name is stored in the node's block");
    static_assert(sizeof(TUnknownSpaceNode) == sizeof(TFileSystemNode), "node classes add no fields");
    // The name length and child slot mode given to allocate match those the constructor gets, so
    // the block fits the node.
    return ::new (allocate(proxy, sizeof(TUnknownSpaceNode), name.size(), TChildSlot::always))
        TUnknownSpaceNode(proxy, parent, name);
}

// Passing this with its exact type selects the factory method for this kind of node.
TTreeMapNode* TUnknownSpaceNode::createTreeMapNode(TTreeMapNodeFactory& factory, TTreeMapNode* parent) {
    return factory.createUnknownSpaceTreeMapNode(parent, this);
}

} // namespace voluscope
