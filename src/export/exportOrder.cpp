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

// What compareSiblings reads of one child, read once.
struct SortEntry {
    TTreeMapNode* node;
    int block; // 0 goes first, 1 after; every element is a file or a container
    int64_t diskSize;
    std::string_view name;
};

// compareSiblings on the entries: block first, then the key. Containers are what
// compareSiblings groups as containers (a file with streams among them).
bool sortsBefore(const SortEntry& a, const SortEntry& b, const TExportSorting& sorting) {
    if (a.block != b.block) {
        return a.block < b.block;
    }
    if (sorting.key == keyDiskSize && a.diskSize != b.diskSize) {
        return (a.diskSize > b.diskSize) == sorting.descending;
    }
    if (sorting.key == keyName) {
        const int order = a.name.compare(b.name);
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
    std::vector<SortEntry> entries;
    entries.reserve(order.size());
    // Reversed, so that the stable sort leaves equal elements in reverse treemap order.
    for (auto child = order.rbegin(); child != order.rend(); ++child) {
        const TFileSystemNode* node = (*child)->getNode();
        const bool container = node && node->isContainer();
        int block = 0;
        if (sorting.grouping == groupFilesFirst) {
            block = container ? 1 : 0;
        } else if (sorting.grouping == groupFoldersFirst) {
            block = container ? 0 : 1;
        }
        entries.push_back(SortEntry{*child, block, sorting.key == keyDiskSize ? (*child)->getDiskSize() : 0,
                                    sorting.key == keyName ? (*child)->getName() : std::string_view()});
    }
    std::stable_sort(entries.begin(), entries.end(), [&sorting](const SortEntry& a, const SortEntry& b) {
        return sortsBefore(a, b, sorting);
    });
    for (size_t i = 0; i < entries.size(); ++i) {
        order[i] = entries[i].node;
    }
    return order;
}

} // namespace voluscope
