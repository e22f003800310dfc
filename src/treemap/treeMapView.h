// What a treemap reads from the view that owns it. The view core implements this; the
// treemap never depends on a window.
#pragma once

#include "treemap/layoutTable.h"
#include "util/treeLock.h"

#include <memory>

namespace voluscope {

class TTreeMapNode;
class TTreeMapNodePools;
class TFilterEngine;
class TScanComparison;
class TFileTypeHighlight;
struct TConfig;

// Repaint requests (see the view's repaint scheduling).
enum TRepaintMode : int { repaintNow = 0, repaintForInteraction = 1, repaintForBackgroundChange = 2 };

class TTreeMapView {
public:
    TTreeMapView();
    // Frees the pools; the view has released its treemap before (a node still live keeps
    // its class's memory).
    virtual ~TTreeMapView();
    TTreeMapView(const TTreeMapView&) = delete;
    TTreeMapView& operator=(const TTreeMapView&) = delete;

    // The lock that guards the view's treemap (its data cache's tree lock), for the checks
    // of the lock rules; null for a view without one.
    virtual const TTreeLock* guardingLock() const { return nullptr; }
    // Whether the calling thread may change the treemap (it holds the guarding lock for
    // writing) or read it (for reading or writing); true without a guarding lock.
    bool mayWriteOnThisThread() const {
        const TTreeLock* lock = guardingLock();
        return !lock || lock->isWrittenByThisThread();
    }
    bool mayReadOnThisThread() const {
        const TTreeLock* lock = guardingLock();
        return !lock || lock->isHeldByThisThread();
    }

    // The pools the view's treemap nodes come from and return to (treeMapPools.h).
    TTreeMapNodePools& treeMapPools() { return *pools_; }
    // The rectangles of the view's last layout (on the thread that lays out and paints).
    TLayoutTable& layoutTable() { return layoutTable_; }

    // Whether the free-space and unknown-space elements are shown: the view's switch is on
    // and it has no filter or a filter without masks.
    virtual bool showsFreeSpace() const = 0;
    virtual bool showsUnknownSpace() const = 0;
    // The applied filter, or null.
    virtual const TFilterEngine* viewFilter() const = 0;
    // Whether files take the colours of their file classes ("File Classes" style).
    virtual bool usesFileClassesStyle() const = 0;
    // The earlier scan the view holds its tree against, or null: with one, elements are
    // painted in the colours of their change (treeMapPaint.h) instead of their file class.
    virtual const TScanComparison* viewComparison() const { return nullptr; }
    // The settings the view's treemap is made, laid out and painted with; stays valid while
    // the caller holds the tree lock.
    virtual const TConfig& viewSettings() const = 0;

    // Called before `node` is released while the view is live: a focus at or below it moves
    // to its parent, a selection at or below it is cleared, history entries at or below it
    // become its parent.
    virtual void redirectReferences(TTreeMapNode* node) = 0;
    // Asks for a repaint, with a new layout when `relayout`. Callable from any thread; only
    // the user-interface thread paints at once (repaintNow).
    virtual void requestRepaint(TRepaintMode mode, bool relayout) = 0;

    // What a paint reads: the laid-out top, the element last clicked and the element under
    // the pointer (each may be null).
    virtual TTreeMapNode* focusNode() const = 0;
    virtual TTreeMapNode* selectionNode() const = 0;
    virtual TTreeMapNode* hoverNode() const = 0;
    // The files a paint highlights, every other element being dimmed; null for none. Read
    // on the painting thread only.
    virtual const TFileTypeHighlight* fileTypeHighlight() const { return nullptr; }

    // While a size batch is open on a folder (model/sizeBatch.h), size changes below the
    // folder's treemap node stop at it; the view holds back their sum for the chain above.
    // Caller holds the write lock.
    void holdBackSizes(TTreeMapNode* node, int64_t size, int64_t diskSize, bool sortWanted);
    // Passes the held-back sums up from their node (re-ordering it among its siblings), as
    // the batch closes or before the node leaves its parent; a node whose parent is gone
    // already took its sums with it. Caller holds the write lock.
    void settleHeldBackSizes();
    TTreeMapNode* heldBackSizesNode() const { return heldBack_.node; }

private:
    struct THeldBackSizes {
        TTreeMapNode* node = nullptr;
        int64_t size = 0;
        int64_t diskSize = 0;
        bool sortWanted = false;
    };
    THeldBackSizes heldBack_;
    std::unique_ptr<TTreeMapNodePools> pools_;
    TLayoutTable layoutTable_;
};

} // namespace voluscope
