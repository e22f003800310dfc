// Export order of siblings.
#include "export/exportOrder.h"

#include "config/exportConfig.h"

#include <algorithm>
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

// compareSiblings: block first, then the key.
bool sortsBefore(const TTreeMapNode& a, const TTreeMapNode& b, const TExportSorting& sorting) {
    const int blockA = blockOf(a, sorting);
    const int blockB = blockOf(b, sorting);
    if (blockA != blockB) {
        return blockA < blockB;
    }
    if (sorting.key == keyDiskSize) {
        const int64_t sizeA = a.getDiskSize();
        const int64_t sizeB = b.getDiskSize();
        return sizeA != sizeB && (sizeA > sizeB) == sorting.descending;
    }
    if (sorting.key == keyName) {
        const int order = a.getName().compare(b.getName());
        return order != 0 && (order > 0) == sorting.descending;
    }
    return false;
}

} // namespace

std::vector<TTreeMapNode*> exportChildOrder(const TTreeMapNode& element, const TExportSorting& sorting) {
    std::vector<TTreeMapNode*> order = element.childrenSnapshot();
    if (!sorting.sortsAnything() || order.size() < 2) {
        return order;
    }
    // Reversed, so that the stable sort leaves equal elements in reverse treemap order. The
    // keys are read during the comparisons rather than copied out, so that sorting a folder
    // of a hundred thousand children needs no more than the list and the sort's buffer.
    std::reverse(order.begin(), order.end());
    std::stable_sort(order.begin(), order.end(), [&sorting](const TTreeMapNode* a, const TTreeMapNode* b) {
        return sortsBefore(*a, *b, sorting);
    });
    return order;
}

} // namespace voluscope
