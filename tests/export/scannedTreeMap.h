// A real temporary folder tree, scanned into a node tree and mirrored by one fake view's
// treemap: the elements an export walks in the program.
#pragma once

#include "config/config.h"
#include "model/folderNode.h"
#include "support/fakeTreeMapView.h"
#include "support/recordingProxy.h"
#include "support/tempTree.h"
#include "treemap/treeMapNode.h"
#include "treemap/treeMapNodeFactory.h"
#include "util/treeLock.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace voluscope::testing {

struct ScannedTreeMap {
    TempTree tree;
    RecordingProxy proxy;
    TConfig settings;
    FakeTreeMapView view;
    TViewTreeMapNodeFactory factory{view, settings};
    TRootNodePtr rootElement;
    TTreeMapNode* root = nullptr;

    ScannedTreeMap() = default;
    ~ScannedTreeMap() {
        if (root) {
            const TWriteGuard write(proxy);
            root->release();
        }
    }

    // Scans the temporary tree (a folder root: no cluster rounding) and builds the treemap.
    void scan() {
        rootElement.reset(TFolderNode::create(&proxy, nullptr, tree.root()));
        TestScanControl control;
        {
            const TReadGuard read(proxy);
            static_cast<TFolderNode*>(rootElement.get())->scanFolder(control, 0);
        }
        const TWriteGuard write(proxy);
        root = mirror(rootElement.get(), nullptr);
        view.focus = root;
    }

    // The treemap node at `relative` ("" for the root; "/"-separated names).
    TTreeMapNode* find(std::string_view relative) const {
        TTreeMapNode* node = root;
        while (!relative.empty()) {
            const size_t slash = relative.find('/');
            const std::string_view name = relative.substr(0, slash);
            TTreeMapNode* next = nullptr;
            node->forEachChild([&](TTreeMapNode* child) {
                if (child->getName() == name) {
                    next = child;
                }
            });
            if (!next) {
                ADD_FAILURE() << "no element " << name;
                return nullptr;
            }
            node = next;
            relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        }
        return node;
    }

private:
    TTreeMapNode* mirror(TFileSystemNode* element, TTreeMapNode* parent) {
        TTreeMapNode* node = element->createTreeMapNode(factory, parent);
        for (int32_t i = 0; i < element->getChildCount(); ++i) {
            mirror(element->getChild(i), node);
        }
        return node;
    }
};

} // namespace voluscope::testing
