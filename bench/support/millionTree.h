// The generated treemap the treemap benchmarks share: six levels of folders, five to a
// parent, with 64 files of random sizes in each of the 15,625 lowest (1,000,000 files, seven
// levels deep), with one view's treemap over it. Deep enough that a layout at detail 15
// reaches further than one at detail 3. Made once.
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

// Six levels of folders, five to a parent, 64 files in each lowest folder, random sizes,
// with one view's treemap.
struct MillionTree : BenchTreeMap {
    static constexpr int kFanOut = 5;
    static constexpr int kFolderLevels = 6;
    static constexpr int kFilesPerFolder = 64;

    MillionTree() : BenchTreeMap("/bench") {
        std::mt19937 random(1);
        addLevel(random, rootElement.get(), root, 0);
    }

private:
    void addLevel(std::mt19937& random, TFileSystemNode* element, TTreeMapNode* node, int level) {
        if (level == kFolderLevels) {
            for (int file = 0; file < kFilesPerFolder; ++file) {
                TFileNode::Info info;
                info.size = static_cast<int64_t>(random() % 1000000);
                info.diskSize = info.size;
                TFileNode::create(&proxy, element, "file-" + std::to_string(file) + ".dat", info)
                    ->createTreeMapNode(factory, node);
            }
            return;
        }
        for (int folder = 0; folder < kFanOut; ++folder) {
            TFolderNode* child = TFolderNode::create(
                &proxy, element, "level" + std::to_string(level) + "-" + std::to_string(folder));
            addLevel(random, child, child->createTreeMapNode(factory, node), level + 1);
        }
    }
};

inline MillionTree& millionTree() {
    static MillionTree tree;
    return tree;
}

} // namespace voluscope::bench
