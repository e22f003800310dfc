// Creates the treemap nodes of elements for one view, with the settings in force: the
// model calls it through createTreeMapNode, so elements make treemap nodes of their kind.
#pragma once

#include "model/treeMapHooks.h"

namespace voluscope {

struct TConfig;

class TViewTreeMapNodeFactory final : public TTreeMapNodeFactory {
public:
    TViewTreeMapNodeFactory(TTreeMapView& view, const TConfig& settings) : view_(view), settings_(settings) {}

    TTreeMapNode* createDriveTreeMapNode(TTreeMapNode* parent, TDriveNode* element) override;
    TTreeMapNode* createFolderTreeMapNode(TTreeMapNode* parent, TFolderNode* element) override;
    TTreeMapNode* createFileTreeMapNode(TTreeMapNode* parent, TFileNode* element) override;
    TTreeMapNode* createFreeSpaceTreeMapNode(TTreeMapNode* parent, TFreeSpaceNode* element) override;
    TTreeMapNode* createUnknownSpaceTreeMapNode(TTreeMapNode* parent, TUnknownSpaceNode* element) override;
    TTreeMapNode* createDeletedSinceTreeMapNode(TTreeMapNode* parent, TDeletedSinceNode* element) override;

private:
    TTreeMapView& view_;
    const TConfig& settings_;
};

} // namespace voluscope
