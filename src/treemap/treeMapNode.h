// A view's mirror of the node tree: one treemap node per element the view shows, with
// the element's sizes as this view counts them (after filtering), its children in display
// order (containers only), where its rectangle from the last layout stands (the view's
// layout table) and a few caches for drawing.
// A node keeps no parent pointer: its parent is its element's parent's node in the same
// view. Only containers store sizes (the sums of their children); a leaf counts its
// element's own sizes, and follows their changes through the old sizes that the change
// record carries (followElementSizes). Treemap nodes are recycled through their view's
// pools, one per class; all of them are created, changed and released under the tree lock's
// write lock, and read under its read lock.
#pragma once

#include "config/colorRamp.h"
#include "model/fileSystemNode.h"
#include "treemap/childList.h"
#include "treemap/treeMapView.h"
#include "util/sanitizerMemory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace voluscope {

struct TConfig;
class TBitmap32;

// What a layout reads of the settings, once per layout. Lengths are in the bitmap's
// pixels: the device-independent lengths scaled by its pixel ratio.
struct TLayoutSettings {
    int32_t minElementSizePx = 10;
    double proportionsFactor = 1.0;
    int inset = 2;        // the parent's border around its content area
    int sharedLine = 1;   // the outline width: neighbours overlap by it to share one line
    int wideCaption = 30; // a caption wider than this may take half its width
};

// Sibling order of the export: grouping 1 files first, 2 folders first; key 1 disk size,
// 2 name.
enum TSiblingGrouping : int { groupNone = 0, groupFilesFirst = 1, groupFoldersFirst = 2 };
enum TSiblingKey : int { keyNone = 0, keyDiskSize = 1, keyName = 2 };

class TTreeMapNode : public TTreeMapNodeLink {
public:
    TTreeMapNode(const TTreeMapNode&) = delete;
    TTreeMapNode& operator=(const TTreeMapNode&) = delete;

    // The treemap node of `element` in `view`, or null.
    static TTreeMapNode* of(const TFileSystemNode* element, const TTreeMapView* view) {
        return static_cast<TTreeMapNode*>(element->findTreeMapNode(view));
    }

    // --- Virtual operations, in slot order.
    // Takes the node out of its parent, releases its subtree, leaves its element's list and
    // returns the object to its class's pool. The caller has redirected the view's
    // references first (TTreeMapView::redirectReferences) and holds the write lock.
    virtual void release() = 0;
    // Whether a filter pass removes the node when its disk size is 0.
    virtual bool canDropWhenEmpty() const { return true; }
    virtual int64_t getSize() const { return countedSize(); }
    virtual int64_t getDiskSize() const { return countedDiskSize(); }
    virtual const TColorRamp& getColorRamp(const TConfig& settings) const;
    virtual std::string getSizeText() const { return formatSize(getSize()); }
    virtual std::string getDiskSizeText() const { return formatSize(getDiskSize()); }
    virtual std::string formatSize(int64_t bytes) const;
    virtual std::string formatDateTime(uint64_t fileTime, bool showDate, bool showTime, bool showAge) const;
    virtual std::string getCreationText(bool showDate, bool showTime, bool showAge) const;
    virtual std::string getAccessText(bool showDate, bool showTime, bool showAge) const;
    virtual std::string getModifiedText(bool showDate, bool showTime, bool showAge) const;
    // Clears the cached ramp here and in the whole subtree.
    virtual void resetColorRamps();
    virtual bool isVisible() const { return visible_; }

    // --- Structure.
    // The treemap node of the element's parent in the same view, while this node is in its
    // list; null for a view's root and for a node taken out of its parent. The mirror never
    // keeps a node under any other parent, so the parent needs no field of its own.
    TTreeMapNode* getParent() const {
        if (listBlock_ == TChildList::kNoBlock || !node_ || !node_->getParent()) {
            return nullptr;
        }
        return of(node_->getParent(), getView());
    }
    TFileSystemNode* getNode() const { return node_; }
    // The view whose pools the node comes from (see TTreeMapNodePool).
    TTreeMapView* getView() const { return ownerView(); }
    // Whether the node has room for children: drives, folders and files with streams do;
    // other files and the pseudo elements are leaves, whose objects are smaller for it.
    bool canHoldChildren() const { return holdsChildren_; }
    int32_t childCount() const {
        const TChildList* list = childList();
        return list ? list->size() : 0;
    }
    TTreeMapNode* childAt(int32_t index) const { return childList()->at(index); }
    // The children in display order, for walks that must not see later changes.
    std::vector<TTreeMapNode*> childrenSnapshot() const;
    // Calls `visit(child)` for every child in display order.
    template <typename Visit>
    void forEachChild(Visit&& visit) const {
        if (const TChildList* list = childList()) {
            list->forEach(visit);
        }
    }

    // The sizes the parent counts for this node: a container's sums over its children; a
    // leaf's element's own sizes (0 for the pseudo elements, whose computed sizes never count
    // towards their drive, and for a released node).
    int64_t countedSize() const;
    int64_t countedDiskSize() const;
    // The leaf's element changed its sizes from (`oldSize`, `oldDiskSize`): passes the
    // differences up the chain and, with `sortWanted`, moves the node to its sorted place
    // (a change without differences still sorts an unsorted list). Containers, which sum
    // their children, and the pseudo elements ignore it. Caller holds the write lock, in the
    // same hold as the element's change.
    void followElementSizes(int64_t oldSize, int64_t oldDiskSize, bool sortWanted);

    // Appends `child` and passes its counted sizes up (re-ordering when `sortWanted`). The
    // node must be able to hold children.
    void addChild(TTreeMapNode* child, bool sortWanted);
    // Appends `children`, nodes made without a parent, in their order, and passes their
    // counted sizes up once: the order and the sums are those of addChild for each in turn,
    // at the cost of one sort of the list instead of one move per child.
    void addChildren(const std::vector<TTreeMapNode*>& children, bool sortWanted);
    // Takes `child` out and subtracts its counted sizes up the chain (marking it unsorted).
    void removeChild(TTreeMapNode* child);
    // Adds the deltas here and up the chain; with `child` and `sortWanted`, moves the child
    // to its place in descending disk-size order (equal sizes keep their relative order).
    // The chain stops at the node of an open size batch's folder, whose view holds the rest
    // back until the batch closes.
    void applySizeDelta(int64_t deltaSize, int64_t deltaDisk, TTreeMapNode* child, bool sortWanted);
    bool isSorted() const { return sorted_; }

    // --- What went since an earlier scan (a compared view; 0 everywhere else).
    // Whether the node is a deleted-since element (deletedSinceTreeMapNode.h).
    bool isDeletedSince() const { return deletedSince_; }
    // A deleted-since element's disk size; for a container the sum of those it shows at and
    // below (kept as they come and go, like the sums); 0 for other leaves.
    int64_t goneDiskSize() const;
    // The area the layout gives the node: its disk size and what went from within it, so
    // that a folder of a compared view grows by its deleted-since elements as a drive grows
    // by its free space, while its sizes stay those of what is there.
    int64_t layoutDiskSize() const { return getDiskSize() + (holdsChildren_ ? goneDiskSize() : 0); }

    // --- Layout (see layout.cpp). `path` runs from the focus to the selection.
    void layout(TBitmap32& bitmap, int32_t depth, int32_t detailLevel, int32_t& deepest, bool parentOnPath,
                const std::vector<TTreeMapNode*>& path, const TLayoutSettings& settings);
    // Sets the rectangle (left, top, right, bottom), each stored in 16 bits, in the view's
    // layout table.
    void setRect(int left, int top, int right, int bottom);
    // The rectangle of the last layout; all 0 for a node the last layout gave none.
    TLayoutRect rect() const {
        const TLayoutRect* own = layoutRect();
        return own ? *own : TLayoutRect{};
    }
    int left() const { return rect().left; }
    int top() const { return rect().top; }
    int right() const { return rect().right; }
    int bottom() const { return rect().bottom; }
    int headerHeight() const { return rect().headerHeight; }
    void setHeaderHeight(int height) { ownLayoutRect().headerHeight = static_cast<uint8_t>(height); }
    bool hasVisibleChildren() const { return hasVisibleChildren_; }
    void setVisible(bool visible) { visible_ = visible; }

    // The deepest visible node whose rectangle contains (x, y) (edges included), or null.
    TTreeMapNode* hitTest(int x, int y);
    // Visible, and so is every ancestor up to `focus` (or the root).
    bool isShownWithin(const TTreeMapNode* focus) const;
    int32_t depth() const;
    bool isAncestorOrSelfOf(const TTreeMapNode* other) const;
    // Steps up from `other`'s element to this one's; kNotAnAncestor when not on its chain.
    int32_t ancestorDistance(const TTreeMapNode* other) const;

    uint32_t getChangeTick() const { return changeTick_.load(std::memory_order_relaxed); }
    void touch();
    // Sets the change tick to a given timeGetTime value (a replayed change; tests of the glow).
    void setChangeTick(uint32_t tick) { changeTick_.store(tick, std::memory_order_relaxed); }
    // The ramp cached at the first paint with `settings`, or null while there is none.
    const TColorRamp* cachedColorRamp(const TConfig& settings) const;
    // Caches `ramp`, one of `settings`' ramps (anything else is not cached).
    void cacheColorRamp(const TConfig& settings, const TColorRamp& ramp);

    uint8_t getTag() const { return node_ ? node_->getTags() : 0; }
    void setTag(uint8_t bits);
    void untagSubtree();

    std::string_view getName() const;
    std::string getPath() const;
    std::string getParentPath() const;

    // -1 when this node goes first, 1 when after, 0 when equal (export sibling order).
    int compareSiblings(const TTreeMapNode* other, int grouping, int key, bool descending) const;

    // Whether the node went back to its pool. May be asked of a node released meanwhile
    // (pooled objects keep their memory); under AddressSanitizer a pooled object is
    // poisoned, and its poison is the answer.
    bool isReleased() const { return isPoisonedMemory(this) || released_; }

protected:
    TTreeMapNode() = default;
    virtual ~TTreeMapNode();

    // Sets the node, taken from its view's pools (treeMapPools.h), up for `element` under
    // `parent`.
    void initialise(TTreeMapNode* parent, TFileSystemNode* element, const TConfig& settings);
    // The common part of release(); the caller then returns the object to its pool.
    void releaseSubtree();
    // For TContainerTreeMapNode only: its objects have room for a children list.
    void markHoldsChildren() { holdsChildren_ = true; }
    // For TDeletedSinceTreeMapNode only.
    void markDeletedSince() { deletedSince_ = true; }

private:
    friend class TChildList;
    template <typename T>
    friend class TTreeMapNodePool;

    // The children list, or null (a leaf, or a container before its first child).
    TChildList* childList() const;
    // Where a container keeps its list; null for a leaf.
    std::unique_ptr<TChildList>* childSlot();
    void reorderChild(TTreeMapNode* child);
    // Adds `delta` to the deleted-since sums here and up the chain.
    void passGoneUp(int64_t delta);
    // A full stable sort of the children into descending disk size.
    void sortChildren();
    // The children list, made (with room for the element's children) when there is none.
    TChildList& ensureChildList();
    TLayoutRect* layoutRect() const { return getView()->layoutTable().find(this, layoutIndex_); }
    // The node's entry in the layout table, made when it has none.
    TLayoutRect& ownLayoutRect();
    void reserveHeader(TBitmap32& bitmap, int& x, int& y, int& w, int& h, const TLayoutSettings& settings);
    // Lays out children[first..last] in the rectangle; `children` is the list in order.
    static void splitChildren(std::span<TTreeMapNode* const> children, int64_t total, size_t first,
                              size_t last, int x, int y, int w, int h, bool onPath,
                              const TLayoutSettings& settings);

    TFileSystemNode* node_ = nullptr;
    // A filter pass touches the nodes it walked under the read lock while the user-interface
    // thread paints their glow from it: atomic, relaxed (the tick stands alone).
    std::atomic<uint32_t> changeTick_{0};
    // The id of the block of the parent's child list that holds this node (see
    // TChildList), or TChildList::kNoBlock outside a list.
    uint32_t listBlock_ = TChildList::kNoBlock;
    // Where the node's rectangle stands in the view's layout table (see layoutRect).
    uint32_t layoutIndex_ = TLayoutTable::kNoEntry;
    // The cached ramp as TConfig::colorRampNumber gives it; 0 while none is cached.
    uint16_t colorRampNumber_ = 0;
    // Written by the layout on the user-interface thread under the read lock, read only
    // there.
    bool visible_ : 1 = false;
    bool hasVisibleChildren_ : 1 = false;
    // Written under the write lock, read by any thread under the read lock (a filter pass
    // asks isReleased while a layout runs). A separate memory location from the bits above:
    // bits that share a byte are one memory location, and writing one while another thread
    // reads its neighbour is a data race.
    bool : 0;
    bool sorted_ : 1 = true;
    bool released_ : 1 = false;
    bool holdsChildren_ : 1 = false; // set once, when the pool makes the object
    bool deletedSince_ : 1 = false;  // set once, when the pool makes the object
};

// A treemap node with room for children (drives, folders, files with streams): the list
// and the sums are kept here rather than in every node, since most nodes are files that
// never get children and count their element's sizes.
class TContainerTreeMapNode : public TTreeMapNode {
protected:
    TContainerTreeMapNode() { markHoldsChildren(); }

private:
    friend class TTreeMapNode;
    std::unique_ptr<TChildList> children_; // created on the first child
    int64_t size_ = 0;
    int64_t diskSize_ = 0;
    int64_t goneDiskSize_ = 0; // of the deleted-since elements at and below
};

inline int64_t TTreeMapNode::countedSize() const {
    if (holdsChildren_) {
        return static_cast<const TContainerTreeMapNode*>(this)->size_;
    }
    return node_ && !node_->isPseudo() ? std::max<int64_t>(node_->getStoredSize(), 0) : 0;
}

inline int64_t TTreeMapNode::countedDiskSize() const {
    if (holdsChildren_) {
        return static_cast<const TContainerTreeMapNode*>(this)->diskSize_;
    }
    return node_ && !node_->isPseudo() ? std::max<int64_t>(node_->getStoredDiskSize(), 0) : 0;
}

inline int64_t TTreeMapNode::goneDiskSize() const {
    if (holdsChildren_) {
        return static_cast<const TContainerTreeMapNode*>(this)->goneDiskSize_;
    }
    return deletedSince_ && node_ ? node_->getStoredDiskSize() : 0;
}

inline TChildList* TTreeMapNode::childList() const {
    return holdsChildren_ ? static_cast<const TContainerTreeMapNode*>(this)->children_.get() : nullptr;
}

inline std::unique_ptr<TChildList>* TTreeMapNode::childSlot() {
    return holdsChildren_ ? &static_cast<TContainerTreeMapNode*>(this)->children_ : nullptr;
}

// The size text: bytes below 1024 as "512b", else the value in Kb, Mb, Gb or Tb with one
// decimal when there is a remainder ("1.5Kb", "1.0Kb", "1Kb").
std::string formatSizeText(int64_t bytes);

// The age of a FILETIME against `now`: the first non-zero unit and the one after it
// ("1 year 1 month", "1 min 30 secs"), or "now". Times after `now` read "now".
std::string formatAgeText(uint64_t fileTime, uint64_t now);

} // namespace voluscope
