// A view of one scanned root without any widget: it opens the root in the scan data
// cache, keeps its treemap in step with the node tree through the cache's notifications,
// holds the filter, owns the navigation state (focus, selection, hover, detail level,
// history), decides when to lay out and paint into its buffer, and computes its status
// texts. The view window wraps it for the desktop; headless runs use it directly.
//
// Threads. The user-interface thread is the one that made the view. It alone calls the
// public operations (navigation, filter, scans, settings, repaints), changes the
// navigation state under the read lock, reads it there too, and starts and stops the
// view's workers, always without holding the tree lock (a worker may need the lock to
// end; TBaseThread::waitForEnd refuses such a wait). What the windows show of the view
// (TViewStatus) is taken under the read lock and handed out as a copy: the windows read
// that, never the navigation state or the tree.
// Workers (scan, watch, filter threads) only call the listener operations, inside the
// tree's write lock, and the worker hooks: they change the treemap (redirecting focus,
// selection, hover, history and pending refilters away from released nodes), set flags,
// and reach the windows through TViewSignals, which only posts. A refilter that a change
// asks for is queued for the user-interface thread (startPendingRefilters), never started
// on a worker. requestRepaint(repaintNow) paints only on the user-interface thread;
// elsewhere it becomes a request for the next tick.
#pragma once

#include "cache/fileSystemNodeListener.h"
#include "cache/surveyThread.h"
#include "config/config.h"
#include "filter/filterThread.h"
#include "treemap/bitmap32.h"
#include "treemap/treeMapView.h"
#include "util/ruleCheck.h"
#include "view/keyboardSelection.h"
#include "view/toolbarState.h"
#include "view/viewHost.h"
#include "view/zoomAnimation.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace voluscope {

class TDataCache;
struct TSavedScan;
class TRootData;
class TDataCacheProxy;
class TFilterEngine;
class TScanComparison;
class TComparisonJob;

// The progress line of a view: the bar, its position (0..100) and the text beside it.
struct TProgressLine {
    bool visible = false;
    int position = 100;
    std::string text = "Ready";

    bool operator==(const TProgressLine&) const = default;
};

// What the windows show of a view, taken at one moment under the tree's read lock.
struct TViewStatus {
    // (caption, or the path) + " - " + the progress text: the view window's title.
    std::string caption;
    TProgressLine progress;
    // Share of the root's disk size that the focus shows, 0..10000.
    int32_t percentShown = 0;
    // A filter pass runs: the drawing area shows the busy pointer.
    bool filtering = false;
    TToolbarState toolbar;
    // The focus's path; empty while the view has no focus.
    std::string focusPath;

    bool operator==(const TViewStatus&) const = default;
};

// The caption of a view of a saved scan: "<root> (saved scan of <date> <time>)", or
// "<root> (saved scan)" when the file does not say when it was written.
std::string savedScanCaption(std::string_view rootName, int64_t timestamp);

// What a view whose filter left nothing shows, centred, and its size in points.
inline constexpr std::string_view kNothingMatchesText = "Nothing matches the filter";
inline constexpr int kMessagePoints = 12;

class TViewCore final : public TFileSystemNodeListener,
                        public TTreeMapView,
                        public TFilterPassView,
                        public TSurveyView {
public:
    // A view of `path` (shown as `caption`, or the path when empty) with `filterText` in its
    // filter box, in `cache`, reporting to `host`. Nothing is opened until startSurveying.
    TViewCore(std::string path, std::string caption, std::string filterText, TDataCache& cache,
              TViewHost& host);
    // Stops the view's threads, releases its treemap and its hold on the root.
    ~TViewCore() override;
    TViewCore(const TViewCore&) = delete;
    TViewCore& operator=(const TViewCore&) = delete;

    // Opens the root and starts showing it. False when the path is no existing folder:
    // then "Bad Path" has been shown and the host asked to close the view.
    bool startSurveying();
    // Shows a loaded scan (see loadSavedScan; its error is empty) instead of scanning: the
    // tree is complete, so the filter pass builds the treemap at once; nothing on disk is
    // watched or rescanned for it. Without a caption of its own, the view's caption names
    // it a saved scan and its time (savedScanCaption).
    void startSavedScan(TSavedScan scan);
    // Whether the view shows a saved scan.
    bool isSavedScan() const;
    // Writes the view's root to `fd` as an ncdu JSON export (see model/ncduWriter.h): what
    // passes the view's filter when it has one (the treemap holds exactly those elements),
    // stamped with the time of the scan (the file's own time for a saved scan). Takes the
    // read lock. Empty on success, otherwise why the output is incomplete.
    std::string saveScan(int fd, bool gzip) const;

    // --- Navigation. The getters of the navigation state (focus, selection, history, the
    // "can go" tests) are for the user-interface thread holding the read lock: workers
    // redirect that state inside the write lock. The windows read status() instead.
    void setFocus(TTreeMapNode* element, bool addToHistory);
    void goRoot();
    void goParent();
    void goBack();
    void goForward();
    bool canGoBack() const {
        checkNavigationRead();
        return historyIndex_ > 0;
    }
    bool canGoForward() const {
        checkNavigationRead();
        return historyIndex_ < static_cast<int32_t>(history_.size()) - 1;
    }
    // Draws the next frame of a running zoom animation into the buffer; once it is over,
    // shows the final picture and returns false. While it runs, repaint ticks paint nothing
    // and the window takes no pointer or keyboard input for the view.
    bool zoomFrame();
    bool isAnimating() const { return animating_; }
    void lessDetail();
    void moreDetail();
    int32_t detailLevel() const { return detailLevel_; }
    // The navigation state: read under the tree lock (read or write).
    bool isFocusRoot() const {
        checkNavigationRead();
        return focus_ == root_;
    }
    TTreeMapNode* root() const { return root_; }
    TTreeMapNode* focus() const {
        checkNavigationRead();
        return focus_;
    }
    TTreeMapNode* selection() const {
        checkNavigationRead();
        return selection_;
    }
    // The element last clicked and the one under the pointer (user-interface thread).
    void setSelection(TTreeMapNode* node);
    void setHover(TTreeMapNode* node);
    const std::vector<TTreeMapNode*>& history() const {
        checkNavigationRead();
        return history_;
    }

    // --- Pointer and tags (user-interface thread; points are in the buffer's pixels).
    // The element under (x, y) becomes the hovered one; it glows when the pointer enters it
    // (mouseTrail). With `repaint`, the picture is repainted without layout. True when the
    // hovered element changed.
    bool updateHover(int x, int y, bool repaint);
    // The hovered element, or null (also when it was released since).
    TTreeMapNode* hovered() const {
        checkNavigationRead();
        return hover_;
    }
    // Mouse down: the element under (x, y) becomes the selection, and the picture is
    // repainted (laid out again for a container, whose path shapes the layout). Returns the
    // new selection, or null when the point hits nothing.
    TTreeMapNode* selectAt(int x, int y);
    // Double click: a selected container becomes the focus (or, when it is the focus, its
    // parent does); a selected file's folder becomes the focus.
    void zoomSelection();
    enum class TTagOutcome { tagged, nothingHovered, scanning, filtering };
    // Key 1 to 4 over the hovered element: sets its tags to that colour's bit, or clears
    // them when they are that bit. Refused with the "Tag Consistency Check" message while
    // the element or something below it is scanned, or while `anyViewFiltering`.
    TTagOutcome tagHovered(int key, bool anyViewFiltering);
    // Key 0: clears the tags of the focus's element and everything below it.
    void clearTagsBelowFocus();

    // --- Keyboard selection (user-interface thread).
    // Moves the selection to its sibling nearest in `direction` (judged from the last
    // layout's rectangles). A selection that is the focus, or lies outside it, or none at
    // all, starts at the focus's first laid-out child. Repaints as selectAt does. Returns the
    // new selection, or null when it did not move.
    TTreeMapNode* moveSelection(TArrowDirection direction);
    // The selection's rectangle from the last layout, in the buffer's pixels; false without a
    // selection or when the last layout gave it none.
    bool selectionRect(TSelectionRect& rect) const;
    // Keys 1 to 4 on the selection instead of the hovered element (same rules as tagHovered).
    TTagOutcome tagSelection(int key, bool anyViewFiltering);

    // --- Where the focus stands.
    // The names from the root to the focus: the root's path first, then each element's name.
    // Empty without a focus.
    std::vector<std::string> focusPathParts() const;
    // Zooms out `levels` steps from the focus (clamped at the root), with history, as that
    // many Up presses would end, in one step.
    void goUpLevels(int levels);
    int32_t historyIndex() const {
        checkNavigationRead();
        return historyIndex_;
    }

    // --- Display switches.
    void setShowFreeSpace(bool on);
    void setShowUnknownSpace(bool on);
    void setFileClassesStyle(bool on);
    bool showsFreeSpace() const override;
    bool showsUnknownSpace() const override;
    bool usesFileClassesStyle() const override { return fileClassesStyle_; }
    // The files of one row of the Types table stand out in the map, every other element
    // dimmed; null ends it. Repaints. User-interface thread, which alone paints.
    void setFileTypeHighlight(std::shared_ptr<const TFileTypeHighlight> highlight);
    const TFileTypeHighlight* fileTypeHighlight() const override { return fileTypeHighlight_.get(); }

    // --- Filter.
    const std::string& filterText() const { return filterText_; }
    void setFilterText(std::string text) { filterText_ = std::move(text); }
    // Applies the filter box: compiles its text; a sound filter starts a pass, a faulty one
    // shows the "Filter Consistency Check" list and leaves the view unfiltered. True when
    // the filter was applied.
    bool applyFilterBox();
    const TFilterEngine* viewFilter() const override { return filter_.get(); }
    bool isFiltering() const;

    // --- Comparison with an earlier scan (model/scanComparison.h), made for this view's
    // tree. Set on the user-interface thread (null: compare no longer); filters compiled
    // from then on judge their change terms with it, and the exports' change tags and the
    // change overlay read it. Re-applies the filter when it has change terms.
    void setComparison(std::shared_ptr<const TScanComparison> comparison);
    const std::shared_ptr<const TScanComparison>& comparison() const { return comparison_; }
    const TScanComparison* viewComparison() const override { return comparison_.get(); }
    // Starts holding the view's tree against the saved scan in `file` on a worker (a job
    // still running is cancelled); the repaint tick adopts the result with setComparison,
    // or shows why there is none ("Compare with saved scan"). False without a tree.
    bool compareWithSavedScan(std::string file);
    bool isComparing() const { return comparisonJob_ != nullptr; }
    // Adopts the result of a finished comparison job (the repaint tick calls it); true when
    // one was taken.
    bool adoptFinishedComparison();
    // Re-applies a filter that uses tags (after the user tagged elements).
    void reapplyFilterIfTagged();
    // Starts the refilter that changes asked for since the last call (one pass over the
    // lowest element that holds them all). While a pass runs, nothing is re-filtered and
    // the user is told to wait ("Tag Consistency Check"). The repaint tick calls this.
    void startPendingRefilters();
    bool hasPendingRefilters() const;

    // --- Scans.
    bool isMasterScanning() const;
    bool isZoomScanning() const;
    void startMasterScan();
    void stopMasterScan();
    void startZoomScan();
    void stopZoomScan();
    // Scans the folder reached from the root through `names` (none: the root) again, in
    // the zoom scan's place, so that the view shows what changed there (a cleanup action's
    // work, say). False when that folder is no longer in the tree or the view shows a saved
    // scan.
    bool startFolderScan(const std::vector<std::string>& names);

    // --- Settings: takes the published settings (repaint interval, colours); the view
    // lays out, paints and syncs with its own snapshot until the next call.
    void applySettings();
    const TConfig& viewSettings() const override { return *settings_; }

    // --- Repaint scheduling and painting.
    void requestRepaint(TRepaintMode mode, bool relayout) override;
    // Counts the requests for a new layout and the focus changes: every change of the treemap
    // (a notification, a filter pass) asks for a layout, so what mirrors the treemap and the
    // focus (the tree list) looks again only when the count moved. Any thread.
    uint64_t layoutRequestCount() const { return layoutRequests_.load(std::memory_order_acquire); }
    // The repaint timer's tick: refreshes the status when asked to, paints what was
    // requested while the drawing area can be seen, paces the refresh. Returns the
    // interval to run the timer with next.
    int32_t repaintTick();
    int32_t repaintIntervalMs() const { return repaintIntervalMs_; }
    // Lays out (when asked) and paints the focus into the buffer, then updates the status.
    // A `settled` picture shows no glow of recent changes (for pictures saved to files).
    void repaint(bool withLayout, bool settled = false);
    // Refresh pacing after a repaint or a pointer move (interaction).
    void paceRefresh(bool interaction);
    TBitmap32& buffer() { return buffer_; }
    // The drawing area's size in device pixels and its device pixel ratio (what the
    // treemap's lengths are scaled by); repaints at once with a new layout.
    void resizeBuffer(int width, int height, double pixelRatio = 1.0);
    // Whether an applied filter left nothing at all to show at the root (and no scan or
    // filter pass may still add something): the map then says so instead of showing an
    // empty box.
    bool nothingMatchesFilter() const;
    int32_t deepestDepth() const { return deepestDepth_; }

    // --- Status.
    // What the windows show, as last taken: by a repaint, a repaint tick, a focus change, a
    // scan command or refreshStatus. A copy under a mutex of its own: any thread may read it,
    // without the tree lock.
    TViewStatus status() const;
    // Takes the status anew and tells the host (statusChanged). User-interface thread,
    // without the tree lock or with it; the window calls it when the view's work ended.
    // The host hears of no status before the view's scan or saved scan has started: until
    // then the view would read "Ready".
    void refreshStatus();
    // Why the view's last scan, zoom scan or filter pass failed; empty when none did.
    std::string failure() const;
    // The caption, or the path when there is none: the view's entry in the Windows menu.
    const std::string& displayName() const { return caption_.empty() ? path_ : caption_; }
    // The 500 ms after the last "Scanning..." turn the main window's status back to "Ready";
    // the window's timer calls this.
    void scanningMessageTick();

    // --- Element removal: before a treemap node of this view is released (write lock held).
    void redirectReferences(TTreeMapNode* node) override;
    // The data cache's tree lock, which guards the treemap and the navigation state.
    const TTreeLock* guardingLock() const override;

    // --- Listener (called by the cache).
    void lockForWrite() override;
    void unlockForWrite() override;
    void closeView() override;
    TSyncResult nodeAdded(TFileSystemNode* node, uint8_t inheritedTags) override;
    TSyncResult nodeModified(TFileSystemNode* node, uint8_t inheritedTags,
                             const TFileModifiedAttributes& change) override;
    TSyncResult nodeRemoved(TFileSystemNode* node) override;
    void sizesSettled(TFileSystemNode* folder) override;
    bool isRootNode(const TFileSystemNode* node) const override;

    // --- What the treemap's paint reads (under the tree lock).
    TTreeMapNode* focusNode() const override {
        checkNavigationRead();
        return focus_;
    }
    // No selection path or shadow while the zoom animation runs.
    TTreeMapNode* selectionNode() const override {
        checkNavigationRead();
        return animating_ ? nullptr : selection_;
    }
    TTreeMapNode* hoverNode() const override;

    // --- Filter pass and scan hooks (called by the workers).
    void setStatus(const std::string& text, bool adsScan) override;
    void walkTreeMap(TTreeMapNode* node, TScanControl& thread, const TFilterEngine* filter,
                     const TTreeMapNode* stopNode, uint8_t inheritedTags, bool dropEmpty) override;
    uint8_t inheritedTagsOf(const TTreeMapNode* node) const override;
    void filteringFinished() override;
    bool isDrawingAreaHidden() const override { return host_.isDrawingAreaHidden(); }
    void flashMainWindow() override { host_.flashMainWindow(); }
    void scanEnded() override;

    bool isClosing() const { return closing_; }
    void setClosing() { closing_ = true; }
    TRootData* rootRecord() const { return rootRecord_; }
    // The data cache whose tree lock guards this view's treemap.
    TDataCache& dataCache() const { return cache_; }

private:
    // Tags the element of `*target` (the hovered element or the selection) as tagHovered says.
    TTagOutcome tagTarget(TTreeMapNode* TViewCore::*target, int key, bool anyViewFiltering);
    void checkNavigationRead() const {
        VOLUSCOPE_CHECK(mayReadOnThisThread(), "the view's navigation state is read under the tree lock");
    }
    // Starts a pass; the caller holds no tree lock.
    // The filter box's text applied; with `keepEmptyUnfiltered`, a text without terms
    // keeps the elements of size 0 (see TFilterThread).
    bool applyFilter(bool keepEmptyUnfiltered);
    void startFilterPass(TTreeMapNode* start, TTreeMapNode* focusNode, bool inherit, bool dropEmpty = true);
    // The same with the read lock held by the caller: the previous pass has ended.
    void startFilterPassLocked(TTreeMapNode* start, TTreeMapNode* focusNode, bool inherit,
                               bool dropEmpty = true);
    bool isUserInterfaceThread() const { return std::this_thread::get_id() == userInterfaceThread_; }
    // Takes the status; the caller holds the read lock (user-interface thread). True when it
    // differs from the one taken before.
    bool takeStatus();
    // The parts of the status; read lock held.
    TProgressLine progressLine() const;
    // What stands for "Ready" when nothing runs: the notice that changes below some folders
    // are not followed (a full inotify table) for as long as the root's watch is incomplete.
    std::string idleText() const;
    int32_t percentShown() const;
    // Stops and joins the zoom scan without taking the status (the destructor's part).
    void endZoomScan();
    void stopFilterThread();
    bool hasFinishedFilterThread() const;
    int64_t filterProgress() const;
    void showScanning();
    void releaseUpwardsWhileEmpty(TTreeMapNode* start);
    // Starts the zoom animation from the focus to `element` when the settings and the
    // window ask for one; false when the focus should change at once. Read lock held.
    bool beginZoom(TTreeMapNode* element);
    // After a layout: the hovered element becomes the one under the pointer (read lock held).
    void recomputeHoverAtPointer();

    std::string path_;
    std::string caption_;
    std::string filterText_;
    TDataCache& cache_;
    TViewHost& host_;
    TRootData* rootRecord_ = nullptr;
    TDataCacheProxy* proxy_ = nullptr;
    TTreeMapNode* root_ = nullptr;
    TTreeMapNode* focus_ = nullptr;
    TTreeMapNode* selection_ = nullptr;
    TTreeMapNode* hover_ = nullptr;
    const std::thread::id userInterfaceThread_ = std::this_thread::get_id();
    // Replaced under the write lock only (notifications read them inside it).
    TConfigPtr settings_;
    std::shared_ptr<const TFilterEngine> filter_;
    // Replaced under the write lock only, like the filter.
    std::shared_ptr<const TScanComparison> comparison_;
    std::unique_ptr<TComparisonJob> comparisonJob_;
    // Only the user-interface thread creates and destroys the filter thread; workers ask
    // whether it runs, hence the mutex.
    mutable std::mutex filterThreadMutex_;
    std::unique_ptr<TFilterThread> filterThread_;
    // Elements whose subtrees changes asked to re-filter: added under the write lock,
    // redirected like the focus, taken by the user-interface thread.
    std::vector<TTreeMapNode*> pendingRefilters_;
    std::unique_ptr<TSurveyThread> zoomScanThread_;
    std::vector<TTreeMapNode*> history_;
    int32_t historyIndex_ = -1;
    int32_t detailLevel_;
    int32_t deepestDepth_ = 0;
    bool showFreeSpace_;
    bool showUnknownSpace_;
    bool fileClassesStyle_;
    std::shared_ptr<const TFileTypeHighlight> fileTypeHighlight_;
    std::atomic<int> pendingRepaint_{0};
    std::atomic<bool> pendingRelayout_{false};
    std::atomic<uint64_t> layoutRequests_{0};
    std::atomic<bool> closing_{false};
    bool started_ = false; // the scan or saved scan started (user-interface thread)
    std::atomic<bool> scanningShown_{false};
    std::atomic<uint32_t> scanningNoticeTick_{0};
    uint32_t lastInteractionTick_ = 0;
    int32_t repaintIntervalMs_ = 500;
    TBitmap32 buffer_;
    bool filterApplied_ = false; // the applied filter has terms (user-interface thread)
    TZoomAnimation zoom_;
    std::atomic<bool> animating_{false};
    mutable std::mutex statusMutex_;
    TViewStatus status_;
};

} // namespace voluscope
