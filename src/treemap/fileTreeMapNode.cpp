// File treemap nodes: leaves and stream hosts.
#include "treemap/fileTreeMapNode.h"

#include "config/config.h"
#include "treemap/treeMapPools.h"

namespace voluscope {

namespace {

// The leaf and the stream host have different base classes, so this shared helper is what makes
// both look up the same ramp for the same name and view style.
const TColorRamp& fileRampOf(const TTreeMapNode& node, const TConfig& settings) {
    return settings.findFileRamp(node.getName(), node.getView()->usesFileClassesStyle());
}

} // namespace

TTreeMapNode* TFileTreeMapNode::create(TTreeMapView* view, TTreeMapNode* parent, TFileSystemNode* element,
                                       const TConfig& settings) {
    // The choice is made once, when the node is created: a container element needs a node type
    // that can hold children, which a leaf cannot.
    if (element && element->isContainer()) {
        return TStreamHostTreeMapNode::create(view, parent, element, settings);
    }
    TFileTreeMapNode* node = view->treeMapPools().of<TFileTreeMapNode>().take();
    node->initialise(parent, element, settings);
    return node;
}

// Gives the node back to the pool of its own class, the one create took it from. The subtree goes
// first, since the pool may hand this node out again once it has it.
void TFileTreeMapNode::release() {
    releaseSubtree();
    getView()->treeMapPools().of<TFileTreeMapNode>().give(this);
}

const TColorRamp& TFileTreeMapNode::getColorRamp(const TConfig& settings) const {
    return fileRampOf(*this, settings);
}

TStreamHostTreeMapNode* TStreamHostTreeMapNode::create(TTreeMapView* view, TTreeMapNode* parent,
                                                       TFileSystemNode* element, const TConfig& settings) {
    TStreamHostTreeMapNode* node = view->treeMapPools().of<TStreamHostTreeMapNode>().take();
    node->initialise(parent, element, settings);
    return node;
}

void TStreamHostTreeMapNode::release() {
    releaseSubtree();
    // A stream host goes back to its own pool, never to that of the leaves, because the pools are
    // kept per type.
    getView()->treeMapPools().of<TStreamHostTreeMapNode>().give(this);
}

const TColorRamp& TStreamHostTreeMapNode::getColorRamp(const TConfig& settings) const {
    return fileRampOf(*this, settings);
}

} // namespace voluscope
