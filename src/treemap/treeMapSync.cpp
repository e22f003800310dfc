// Treemap synchronisation with the node tree and the filter.
#include "treemap/treeMapSync.h"

#include "config/config.h"
#include "filter/filterEngine.h"
#include "model/scanComparison.h"
#include "platform/clock.h"
#include "treemap/treeMapNode.h"
#include "treemap/treeMapNodeFactory.h"
#include "util/treeLock.h"

#include <algorithm>
#include <vector>

namespace voluscope {

namespace {

// Releases `node` as every release must: the view's references first.
void releaseWithRedirect(TTreeMapNode* node) {
    node->getView()->redirectReferences(node);
    node->release();
}

TSyncResult syncDirect(TTreeMapNode* start, TFileSystemNode* element, TSyncKind kind,
                       const TConfig& settings) {
    if (kind == TSyncKind::add) {
        TViewTreeMapNodeFactory factory(*start->getView(), settings);
        if (!start->canHoldChildren()) {
            // A file that got its first child without being added again: its leaf gives way
            // to a node with room for children (a stream host), made for it as it is now.
            TTreeMapNode* parent = start->getParent();
            TFileSystemNode* host = start->getNode();
            if (!parent || !host) {
                return {false, nullptr};
            }
            // The leaf counts its element, whose sizes now include the new child's: the
            // parent counted them without it.
            start->followElementSizes(start->getSize() - element->getSize(),
                                      start->getDiskSize() - element->getDiskSize(), false);
            releaseWithRedirect(start);
            start = host->createTreeMapNode(factory, parent);
            if (!start->canHoldChildren()) {
                return {false, nullptr};
            }
        }
        return {true, element->createTreeMapNode(factory, start)};
    }
    if (kind == TSyncKind::remove) {
        TTreeMapNode* node = TTreeMapNode::of(element, start->getView());
        if (!node || node->getParent() != start) {
            return {false, nullptr};
        }
        releaseWithRedirect(node);
        return {true, nullptr};
    }
    // A leaf counts its element's sizes, followed when they changed (TViewCore::nodeModified).
    return {true, start};
}

} // namespace

TSyncResult syncElement(TTreeMapNode* start, TFileSystemNode* element, TSyncKind kind,
                        const TConfig& settings) {
    const TFileSystemNode* startElement = start->getNode();
    if (kind == TSyncKind::update ? startElement == element : startElement == element->getParent()) {
        return syncDirect(start, element, kind, settings);
    }
    // The start is a further ancestor: bring in the missing ancestors top-down.
    std::vector<TFileSystemNode*> ancestors;
    TFileSystemNode* ancestor = element->getParent();
    while (ancestor && ancestor != startElement) {
        ancestors.push_back(ancestor);
        ancestor = ancestor->getParent();
    }
    if (!ancestor) {
        return {false, nullptr};
    }
    TTreeMapNode* current = start;
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        if (TTreeMapNode* existing = TTreeMapNode::of(*it, start->getView())) {
            current = existing;
            continue;
        }
        const TSyncResult added = syncElement(current, *it, TSyncKind::add, settings);
        if (!added.done || !added.node) {
            return {false, nullptr};
        }
        current = added.node;
    }
    return syncDirect(current, element, kind, settings);
}

namespace {

// What one node of a filter walk changes: treemap children to release, elements to give a
// treemap node (in node-tree order).
struct TWalkPlan {
    std::vector<TTreeMapNode*> toRelease;
    std::vector<TFileSystemNode*> toCreate;
    bool empty() const { return toRelease.empty() && toCreate.empty(); }
};

// The filter walk; see filterWalk.
class TFilterWalk {
public:
    TFilterWalk(TScanControl& thread, const TFilterEngine* filter, const TTreeMapNode* stopNode,
                bool dropEmpty)
        : thread_(thread), filter_(filter), stopNode_(stopNode), dropEmpty_(dropEmpty) {}

    void walk(TTreeMapNode* node, uint8_t inheritedTags);

private:
    TWalkPlan plan(const TTreeMapNode* node, const TFileSystemNode* element, uint8_t tags, uint64_t now,
                   bool countProgress);
    static bool stillShows(const TTreeMapNode* node, const TFileSystemNode* element,
                           const TTreeMapView* view) {
        // Pooled nodes are never freed, so the fields can be read; a node released meanwhile
        // (and perhaps taken again for another element) is not this walk's any more.
        return !node->isReleased() && node->getNode() == element && node->getView() == view;
    }

    TScanControl& thread_;
    const TFilterEngine* filter_;
    const TTreeMapNode* stopNode_;
    const bool dropEmpty_;
    const TFileModifiedAttributes noChange_{};
};

TWalkPlan TFilterWalk::plan(const TTreeMapNode* node, const TFileSystemNode* element, uint8_t tags,
                            uint64_t now, bool countProgress) {
    std::vector<TFileSystemNode*> passing;
    const int32_t count = element->getChildCount();
    passing.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        TFileSystemNode* child = element->getChild(i);
        const bool passes = !filter_ || filter_->evaluate(*child, now, tags, noChange_).visible;
        if (passes) {
            passing.push_back(child);
        }
        if (countProgress && (!child->isContainer() || !passes)) {
            thread_.addProgress(child->getDiskSize());
        }
    }
    // What went from the element since the earlier scan a compared view holds it against,
    // shown when the filter would show the drive's pseudo elements.
    if (const TScanComparison* comparison = node->getView()->viewComparison();
        comparison && (!filter_ || filter_->hasNoMasks())) {
        if (TFileSystemNode* gone = comparison->deletedSinceNodeOf(*element)) {
            passing.push_back(gone);
        }
    }
    // Treemap children whose element no longer passes go; passing elements that have no
    // treemap child yet get one.
    std::vector<TFileSystemNode*> lookup(passing);
    std::sort(lookup.begin(), lookup.end());
    std::vector<bool> shown(lookup.size(), false);
    TWalkPlan result;
    const std::vector<TTreeMapNode*> children = node->childrenSnapshot();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const auto found = std::lower_bound(lookup.begin(), lookup.end(), (*it)->getNode());
        if (found != lookup.end() && *found == (*it)->getNode()) {
            shown[static_cast<size_t>(found - lookup.begin())] = true;
        } else {
            result.toRelease.push_back(*it);
        }
    }
    for (TFileSystemNode* child : passing) {
        const auto found = std::lower_bound(lookup.begin(), lookup.end(), child);
        if (!shown[static_cast<size_t>(found - lookup.begin())]) {
            result.toCreate.push_back(child);
        }
    }
    return result;
}

void TFilterWalk::walk(TTreeMapNode* node, uint8_t inheritedTags) {
    if (thread_.isTerminated() || node == stopNode_) {
        return;
    }
    TFileSystemNode* element = node->getNode();
    TTreeMapView* view = node->getView();
    if (!element) {
        return;
    }
    TNodeProxy& lock = *element->getProxy(); // the root's proxy outlives its elements
    { const TReadReleaser letWritersIn(lock); }
    if (!stillShows(node, element, view)) {
        return;
    }
    const uint8_t tags = inheritedTags | element->getTags();
    const uint64_t now = platform::getSystemTimeAsFileTime();

    if (!node->canHoldChildren()) {
        return; // a leaf: the elements below a stream host come through its node-added change
    }
    if (!plan(node, element, tags, now, true).empty()) {
        const TWriteGuard write(lock);
        // Other writers may have run while this thread waited for the write lock: plan
        // again on the tree as it is now, then apply the changes.
        if (stillShows(node, element, view)) {
            const TWalkPlan changes = plan(node, element, tags, now, false);
            for (TTreeMapNode* child : changes.toRelease) {
                releaseWithRedirect(child);
            }
            TViewTreeMapNodeFactory factory(*view, view->viewSettings());
            // Made apart and added at once: one sort and one pass of the sums up the
            // chain per folder, however many children it has.
            std::vector<TTreeMapNode*> created;
            created.reserve(changes.toCreate.size());
            for (TFileSystemNode* child : changes.toCreate) {
                created.push_back(child->createTreeMapNode(factory, nullptr));
            }
            node->addChildren(created, view->viewSettings().useSorting);
            view->requestRepaint(repaintForBackgroundChange, true);
        }
    }

    // A leaf has nothing to walk: the walk of a leaf would only let writers in, so a run
    // of leaves does that once every kLeavesPerBreak, and reads the clock for their glow
    // as often.
    constexpr size_t kLeavesPerBreak = 256;
    size_t leaves = 0;
    uint32_t tick = platform::timeGetTime();
    for (TTreeMapNode* child : node->childrenSnapshot()) {
        if (child->isReleased() || child->getParent() != node) {
            continue;
        }
        if (child->canHoldChildren()) {
            walk(child, tags);
            if (child->isReleased()) {
                continue; // released by a change while the walk let writers in
            }
            tick = platform::timeGetTime();
        } else if (++leaves % kLeavesPerBreak == 0) {
            if (thread_.isTerminated()) {
                return;
            }
            { const TReadReleaser letWritersIn(lock); }
            if (child->isReleased() || child->getParent() != node) {
                continue;
            }
            tick = platform::timeGetTime();
        }
        child->setChangeTick(tick);
        const auto isEmptyChild = [this, child, node] {
            return dropEmpty_ && !child->isReleased() && child->getParent() == node &&
                   child->getDiskSize() == 0 && child->canDropWhenEmpty();
        };
        if (isEmptyChild()) {
            const TWriteGuard write(lock);
            if (isEmptyChild()) {
                releaseWithRedirect(child);
                view->requestRepaint(repaintForBackgroundChange, true);
            }
        }
    }
}

} // namespace

void syncDeletedSince(TTreeMapNode& root, const TScanComparison* comparison, bool show,
                      const TConfig& settings) {
    TTreeMapView& view = *root.getView();
    TViewTreeMapNodeFactory factory(view, settings);
    std::vector<TTreeMapNode*> pending{&root};
    std::vector<TTreeMapNode*> stale;
    while (!pending.empty()) {
        TTreeMapNode* node = pending.back();
        pending.pop_back();
        TFileSystemNode* element = node->getNode();
        TFileSystemNode* wanted =
            show && comparison && element ? comparison->deletedSinceNodeOf(*element) : nullptr;
        stale.clear();
        node->forEachChild([&](TTreeMapNode* child) {
            if (child->isDeletedSince()) {
                if (child->getNode() == wanted) {
                    wanted = nullptr; // shown already
                } else {
                    stale.push_back(child);
                }
            } else if (child->canHoldChildren()) {
                pending.push_back(child);
            }
        });
        for (TTreeMapNode* child : stale) {
            releaseWithRedirect(child);
        }
        if (wanted && node->canHoldChildren()) {
            wanted->createTreeMapNode(factory, node);
        }
    }
    view.requestRepaint(repaintForBackgroundChange, true);
}

void filterWalk(TTreeMapNode* node, TScanControl& thread, const TFilterEngine* filter,
                const TTreeMapNode* stopNode, uint8_t inheritedTags, bool dropEmpty) {
    TFilterWalk(thread, filter, stopNode, dropEmpty).walk(node, inheritedTags);
}

} // namespace voluscope
