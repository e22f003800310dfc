// A small node tree with one fake view's treemap over it, for the treemap tests.
#pragma once

#include "config/config.h"
#include "model/driveNode.h"
#include "model/fileNode.h"
#include "model/folderNode.h"
#include "support/fakeTreeMapView.h"
#include "support/recordingProxy.h"
#include "treemap/treeMapNode.h"
#include "treemap/treeMapNodeFactory.h"
#include "treemap/treeMapPools.h"

#include <string>

namespace voluscope::testing {

struct TreeMapFixture {
    RecordingProxy proxy;
    TConfig settings;
    FakeTreeMapView view;
    TViewTreeMapNodeFactory factory{view, settings};
    TRootNodePtr rootElement;
    TTreeMapNode* root = nullptr;

    explicit TreeMapFixture(std::string_view rootName = "") {
        rootElement.reset(TFolderNode::create(&proxy, nullptr, rootName));
        root = rootElement->createTreeMapNode(factory, nullptr);
    }
    ~TreeMapFixture() {
        if (root && !root->isReleased()) {
            root->release();
        }
    }

    // A file element under `parent` and its treemap node under `parent`'s treemap node.
    TTreeMapNode* addFile(TTreeMapNode* parent, std::string_view name, int64_t diskSize, int64_t size = -1) {
        TFileNode::Info info;
        info.size = size < 0 ? diskSize : size;
        info.diskSize = diskSize;
        TFileNode* element = TFileNode::create(&proxy, parent->getNode(), name, info);
        return element->createTreeMapNode(factory, parent);
    }
    // Changes a leaf's element to the given sizes, and the treemap with it, as a
    // node-modified notification does.
    void resize(TTreeMapNode* leaf, int64_t size, int64_t diskSize, bool sortWanted = true) {
        const TFileModifiedAttributes before = leaf->getNode()->recordSizes();
        leaf->getNode()->setSizes(size, diskSize);
        leaf->followElementSizes(before.oldSize, before.oldDiskSize, sortWanted);
    }
    TTreeMapNode* addFolder(TTreeMapNode* parent, std::string_view name) {
        TFolderNode* element = TFolderNode::create(&proxy, parent->getNode(), name);
        return element->createTreeMapNode(factory, parent);
    }
};

} // namespace voluscope::testing
