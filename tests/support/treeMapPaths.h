// Finding a view's treemap nodes by name in tests. The caller holds the tree's read lock.
#pragma once

#include "treemap/treeMapNode.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace voluscope::testing {

// The child of `parent` named `name`, or null.
inline TTreeMapNode* childNamed(const TTreeMapNode* parent, std::string_view name) {
    TTreeMapNode* found = nullptr;
    parent->forEachChild([&](TTreeMapNode* child) {
        if (child->getName() == name) {
            found = child;
        }
    });
    return found;
}

// The node at `relativePath` ("docs/report.txt") below `root`, `root` itself for "", or null.
inline TTreeMapNode* nodeAtPath(TTreeMapNode* root, const std::string& relativePath) {
    TTreeMapNode* node = root;
    size_t begin = 0;
    while (node && begin < relativePath.size()) {
        const size_t end = std::min(relativePath.find('/', begin), relativePath.size());
        node = childNamed(node, std::string_view(relativePath).substr(begin, end - begin));
        begin = end + 1;
    }
    return node;
}

} // namespace voluscope::testing
