// The order in which an export walks an element's children: block sorting (files or
// folders first) and fine sorting (by disk size or name, ascending or descending) from the
// export configuration.
#pragma once

#include "treemap/treeMapNode.h"

#include <vector>

namespace voluscope {

struct TExportConfig;

struct TExportSorting {
    TSiblingGrouping grouping = groupNone;
    TSiblingKey key = keyNone;
    bool descending = false;

    // Block sorting "files" or "folders", fine sorting "size" or "name", direction "desc";
    // any other text means no sorting of that kind (ascending for the direction).
    static TExportSorting of(const TExportConfig& config);
    bool sortsAnything() const { return grouping != groupNone || key != keyNone; }
};

// The children of `element` in export order, without the deleted-since elements of a
// compared view (no elements of the tree). Without sorting this is the treemap's order.
// Otherwise it is the order that inserting each child, in treemap order, before the first
// placed sibling it does not sort after (compareSiblings <= 0) would give, so elements
// that compare equal end in the reverse of their treemap order; it is computed as a stable
// sort of the reversed list, in O(n log n). Sizes and names are read once per child, so a
// size that changes between two reads (the free-space element) cannot upset the sort.
std::vector<TTreeMapNode*> exportChildOrder(const TTreeMapNode& element, const TExportSorting& sorting);

} // namespace voluscope
