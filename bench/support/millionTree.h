// The generated treemap the treemap benchmarks share: 100 folders x 100 subfolders x 100
// files with random sizes (1,000,000 files), with one view's treemap over it. Made once.
#pragma once

#include "benchDoubles.h"
#include "config/config.h"
#include "model/fileNode.h"
#include "model/folderNode.h"
#include "treemap/treeMapNode.h"
#include "treemap/treeMapNodeFactory.h"
#include "treemap/treeMapView.h"

#include <random>
#include <string>

namespace voluscope::bench {

// 100 folders x 100 subfolders x 100 files, random sizes, with one view's treemap.
struct MillionTree : BenchTreeMap {
    MillionTree() : BenchTreeMap("/bench") {
        std::mt19937 random(1);
        for (int a = 0; a < 100; ++a) {
            TFolderNode* top = TFolderNode::create(&proxy, rootElement.get(), "top-" + std::to_string(a));
            TTreeMapNode* topMap = top->createTreeMapNode(factory, root);
            for (int b = 0; b < 100; ++b) {
                TFolderNode* sub = TFolderNode::create(&proxy, top, "folder-" + std::to_string(b));
                TTreeMapNode* subMap = sub->createTreeMapNode(factory, topMap);
                for (int c = 0; c < 100; ++c) {
                    TFileNode::Info info;
                    info.size = static_cast<int64_t>(random() % 1000000);
                    info.diskSize = info.size;
                    TFileNode::create(&proxy, sub, "file-" + std::to_string(c) + ".dat", info)
                        ->createTreeMapNode(factory, subMap);
                }
            }
        }
    }
};

inline MillionTree& millionTree() {
    static MillionTree tree;
    return tree;
}

} // namespace voluscope::bench
