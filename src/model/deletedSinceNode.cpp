// The deleted-since pseudo node.
#include "model/deletedSinceNode.h"

#include <new>
#include <string>

namespace voluscope {

// Makes a heap node whose name gives the number of lost elements and whose sizes give their total
// bytes, points it at its container, and ends it through the owning pointer's destroyer.
void TDeletedSinceNodeDestroyer::operator()(TDeletedSinceNode* node) const {
    TDeletedSinceNode::end(node);
}

TDeletedSinceNode::TDeletedSinceNode(std::string_view name, const Values& values)
    : TFileSystemNode(nullptr, nullptr, name, values, TChildSlot::outsideArena) {
    markPseudo();
}

TDeletedSinceNodePtr TDeletedSinceNode::create(TFileSystemNode& container, int64_t size, int64_t diskSize,
                                               size_t count) {
    static_assert(sizeof(TDeletedSinceNode) == sizeof(TFileSystemNode), "node classes add no fields");
    const std::string name =
        "Deleted since: " + std::to_string(count) + (count == 1 ? " element" : " elements");
    Values values;
    values.size = size;
    values.diskSize = diskSize;
    // A null proxy means operator new; the length must be that of the name the constructor stores.
    TDeletedSinceNodePtr node(::new (allocate(nullptr, sizeof(TDeletedSinceNode), name.size(),
                                              TChildSlot::outsideArena)) TDeletedSinceNode(name, values));
    // The null parent kept addChild from running, so the container's sizes gain nothing.
    node->standBeside(&container);
    return node;
}

TTreeMapNode* TDeletedSinceNode::createTreeMapNode(TTreeMapNodeFactory& factory, TTreeMapNode* parent) {
    return factory.createDeletedSinceTreeMapNode(parent, this);
}

} // namespace voluscope
