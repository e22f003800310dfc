// Export order of siblings.
#include "export/exportOrder.h"

#include "config/exportConfig.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace voluscope {

TExportSorting TExportSorting::of(const TExportConfig& config) {
    TExportSorting sorting;
    if (config.blockSorting == "files") {
        sorting.grouping = groupFilesFirst;
    } else if (config.blockSorting == "folders") {
        sorting.grouping = groupFoldersFirst;
    }
    if (config.fineSorting == "size") {
        sorting.key = keyDiskSize;
    } else if (config.fineSorting == "name") {
        sorting.key = keyName;
    }
    sorting.descending = config.fineSortingDirection == "desc";
    return sorting;
}

namespace {

// The block of a child: 0 goes first, 1 after; every element is a file or a container (a
// file with streams among the containers, as compareSiblings groups them).
int blockOf(const TTreeMapNode& child, const TExportSorting& sorting) {
    if (sorting.grouping != groupFilesFirst && sorting.grouping != groupFoldersFirst) {
        return 0;
    }
    const TFileSystemNode* node = child.getNode();
    const bool container = node && node->isContainer();
    return container == (sorting.grouping == groupFilesFirst) ? 1 : 0;
}

// One child with its keys, read once: the sort then compares values held side by side
// instead of reaching into every node (a folder of a million children sorts in a fraction
// of the time), and a size that changes meanwhile cannot upset it. Names are compared in
// place: their bytes are read by the comparison anyway.
struct TKeyedChild {
    int64_t size;
    TTreeMapNode* node;
    int block;
};

// compareSiblings: block first, then the key.
bool sortsBefore(const TKeyedChild& a, const TKeyedChild& b, const TExportSorting& sorting) {
    if (a.block != b.block) {
        return a.block < b.block;
    }
    if (sorting.key == keyDiskSize) {
        return a.size != b.size && (a.size > b.size) == sorting.descending;
    }
    if (sorting.key == keyName) {
        const int order = a.node->getName().compare(b.node->getName());
        return order != 0 && (order > 0) == sorting.descending;
    }
    return false;
}

} // namespace

std::vector<TTreeMapNode*> exportChildOrder(const TTreeMapNode& element, const TExportSorting& sorting) {
    std::vector<TTreeMapNode*> order = element.childrenSnapshot();
    // What went since an earlier scan is no element of the tree: the change list tells it.
    std::erase_if(order, [](const TTreeMapNode* child) { return child->isDeletedSince(); });
    if (!sorting.sortsAnything() || order.size() < 2) {
        return order;
    }
    // Reversed, so that the stable sort leaves equal elements in reverse treemap order.
    std::vector<TKeyedChild> keyed;
    keyed.reserve(order.size());
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TTreeMapNode* child = *it;
        keyed.push_back(
            {sorting.key == keyDiskSize ? child->getDiskSize() : 0, child, blockOf(*child, sorting)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&sorting](const TKeyedChild& a, const TKeyedChild& b) {
        return sortsBefore(a, b, sorting);
    });
    for (size_t index = 0; index < keyed.size(); ++index) {
        order[index] = keyed[index].node;
    }
    return order;
}

} // namespace voluscope
