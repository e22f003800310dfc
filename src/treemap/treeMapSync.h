// Keeping a view's treemap in step with the node tree and with the view's filter:
// syncElement applies one node-tree notification, filterWalk re-derives a subtree's
// children under a filter.
#pragma once

#include "model/nodeProxy.h"

#include <cstdint>

namespace voluscope {

class TTreeMapNode;
class TFileSystemNode;
class TFilterEngine;
class TScanComparison;
struct TConfig;

enum class TSyncKind { add, update, remove };

// Applies a change of `element` to the treemap under `start`, a treemap node known to
// exist: for an update the element's own node; for add and remove the node of the
// element's parent, or the view's root. Missing ancestors are added top-down on the way.
// Returns (true, node) when the treemap changed (node: the updated or added node, null for
// a removal), (false, null) when the element is not below the start. The caller holds the
// write lock. Releases redirect the view's references first.
TSyncResult syncElement(TTreeMapNode* start, TFileSystemNode* element, TSyncKind kind,
                        const TConfig& settings);

// Re-derives the children of `node`'s subtree from their elements under `filter` (null:
// every element passes): missing ones are created, rejected ones released, empty
// containers dropped (with `dropEmpty`: every element of disk size 0 that may go);
// every walked node glows. Skips the `stopNode` subtree; stops as soon
// as `thread` is asked to terminate, leaving the work done so far. The caller holds the
// read lock; the walk gives it up and takes it back at every node, and takes the write
// lock for each change. Progress: the disk size of every leaf and of every rejected
// container goes to thread.addProgress.
void filterWalk(TTreeMapNode* node, TScanControl& thread, const TFilterEngine* filter,
                const TTreeMapNode* stopNode, uint8_t inheritedTags, bool dropEmpty = true);

// Brings the deleted-since elements of the treemap under `root` in line with `comparison`
// (null: the view is compared no more): every container shown gets the node of what went
// from it when `show` (the filter would show a drive's pseudo elements), and any other
// deleted-since node goes. One walk of the treemap; the caller holds the write lock and
// keeps the comparison of the nodes that go alive until it returns.
void syncDeletedSince(TTreeMapNode& root, const TScanComparison* comparison, bool show,
                      const TConfig& settings);

} // namespace voluscope
