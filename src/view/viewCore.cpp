// The view core: opening the root, notifications, navigation, filter passes, scans,
// repaint scheduling and status texts.
#include "view/viewCore.h"

#include "cache/dataCache.h"
#include "config/config.h"
#include "filter/filterConsistencyMessage.h"
#include "filter/filterEngine.h"
#include "model/folderNode.h"
#include "model/ncduWriter.h"
#include "model/scanComparison.h"
#include "platform/clock.h"
#include "platform/fileInfo.h"
#include "treemap/layout.h"
#include "treemap/treeMapNode.h"
#include "treemap/treeMapNodeFactory.h"
#include "treemap/treeMapPaint.h"
#include "treemap/treeMapSync.h"
#include "util/messageService.h"
#include "util/treeLock.h"
#include "view/comparisonJob.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace voluscope {

namespace {

constexpr uint32_t kScanningMessageMs = 500;
constexpr uint32_t kIdleAfterMs = 5000;
const TFileModifiedAttributes kNoChange{};

// True when `node` is `other` or one of its treemap ancestors.
bool isAtOrAbove(const TTreeMapNode* node, const TTreeMapNode* other) {
    for (const TTreeMapNode* at = other; at; at = at->getParent()) {
        if (at == node) {
            return true;
        }
    }
    return false;
}

std::string percentText(const char* prefix, int64_t done, int64_t total, int& position) {
    position = static_cast<int>(
        std::min<double>(99.0, static_cast<double>(done) / static_cast<double>(total) * 100.0));
    char text[64];
    std::snprintf(text, sizeof text, "%s%i%%", prefix, position);
    return text;
}

} // namespace

TViewCore::TViewCore(std::string path, std::string caption, std::string filterText, TDataCache& cache,
                     TViewHost& host)
    : path_(std::move(path)), caption_(std::move(caption)), filterText_(std::move(filterText)), cache_(cache),
      host_(host), settings_(getConfig()), filter_(std::make_shared<const TFilterEngine>("")) {
    detailLevel_ = settings_->initialDetailLevel;
    showFreeSpace_ = settings_->showFreeSpace;
    showUnknownSpace_ = settings_->showUnknownSpace;
    fileClassesStyle_ = settings_->initialStyle == fileClassesStyle;
    repaintIntervalMs_ = settings_->refreshDelayMs * 10;
    const TReadGuard read(cache_);
    takeStatus();
}

TViewCore::~TViewCore() {
    comparisonJob_.reset(); // cancelled and joined before the tree it reads goes
    stopFilterThread();
    endZoomScan();
    if (rootRecord_) {
        const TWriteGuard write(cache_);
        history_.clear();
        historyIndex_ = -1;
        pendingRefilters_.clear();
        focus_ = selection_ = hover_ = nullptr;
        TFileSystemNode* rootElement = root_ ? root_->getNode() : nullptr;
        if (root_) {
            root_->release();
            root_ = nullptr;
        }
        filter_.reset();
        comparison_.reset();
        cache_.releaseRoot(this, rootElement);
    }
    // Also after a view that never had a root (a bad path): its "Closing..." must not stay.
    setStatus("Ready", false);
}

// --- Start

bool TViewCore::startSurveying() {
    if (!platform::isExistingDirectory(path_)) {
        showMessageBox("Bad Path", path_ + " is not a valid path");
        host_.requestClose();
        return false;
    }
    stopFilterThread();
    endZoomScan();
    {
        // The root's treemap node exists before the scan can report anything: the scan
        // thread waits for this write lock.
        const TWriteGuard write(cache_);
        rootRecord_ = cache_.openRoot(this, this, path_);
        proxy_ = rootRecord_->getProxy();
        TViewTreeMapNodeFactory factory(*this, *settings_);
        root_ = rootRecord_->getRootNode()->createTreeMapNode(factory, nullptr);
    }
    setFocus(root_, true);
    requestRepaint(repaintForInteraction, true);
    if (rootRecord_->getRefCount() > 1 || !filterText_.empty()) {
        // The tree may be populated already: the filter pass builds the treemap from it.
        applyFilterBox();
    }
    started_ = true;
    refreshStatus(); // the window shows the scan from its first frame, not the next tick
    return true;
}

void TViewCore::startSavedScan(TSavedScan scan) {
    stopFilterThread();
    endZoomScan();
    const int64_t timestamp = scan.timestamp;
    {
        const TWriteGuard write(cache_);
        rootRecord_ = cache_.adoptSavedRoot(this, std::move(scan));
        proxy_ = rootRecord_->getProxy();
        TViewTreeMapNodeFactory factory(*this, *settings_);
        root_ = rootRecord_->getRootNode()->createTreeMapNode(factory, nullptr);
        if (caption_.empty()) {
            caption_ = savedScanCaption(rootRecord_->getRootNode()->getName(), timestamp);
        }
    }
    setFocus(root_, true);
    requestRepaint(repaintForInteraction, true);
    // The first pass builds the treemap: without filter terms it keeps empty files and
    // folders, as a scan of the same tree shows them.
    applyFilter(true);
    started_ = true;
    refreshStatus();
}

bool TViewCore::isSavedScan() const {
    return rootRecord_ && rootRecord_->isSaved();
}

std::string TViewCore::saveScan(int fd, bool gzip) const {
    const TReadGuard read(cache_);
    if (!rootRecord_) {
        return "the view shows no scan";
    }
    TNcduWriteOptions options;
    options.timestamp = rootRecord_->isSaved()
                            ? rootRecord_->savedTimestamp()
                            : platform::unixSecondsFromFileTime(platform::getSystemTimeAsFileTime());
    options.gzip = gzip;
    if (!filterText_.empty()) { // the text of the filter last applied
        options.keep = [this](const TFileSystemNode& node) { return node.findTreeMapNode(this) != nullptr; };
    }
    return writeNcduFile(fd, *rootRecord_->getRootNode(), options);
}

std::string savedScanCaption(std::string_view rootName, int64_t timestamp) {
    std::string caption(rootName);
    if (timestamp <= 0) {
        return caption + " (saved scan)";
    }
    const uint64_t fileTime = platform::fileTimeFromUnix(timestamp, 0);
    return caption + " (saved scan of " + platform::formatShortDate(fileTime) + " " +
           platform::formatShortTime(fileTime) + ")";
}

// --- Navigation

void TViewCore::setFocus(TTreeMapNode* element, bool addToHistory) {
    if (!element) {
        return;
    }
    // Focus, selection and history change on this thread under the read lock: that keeps
    // them apart from the notifications, which redirect them inside the write lock.
    const TReadGuard read(cache_);
    // A zoom animation lays out only at its end: what mirrors the focus hears of it now.
    layoutRequests_.fetch_add(1, std::memory_order_release);
    if (!beginZoom(element)) {
        focus_ = element;
        requestRepaint(repaintNow, true);
    }
    if (addToHistory) {
        history_.resize(static_cast<size_t>(historyIndex_ + 1));
        if (historyIndex_ < 0 || history_[static_cast<size_t>(historyIndex_)] != element) {
            history_.push_back(element);
            ++historyIndex_;
        }
    }
    // The toolbar reads the new focus and history from the status (also while a zoom runs).
    takeStatus();
    if (addToHistory) {
        host_.viewActivated();
    }
}

bool TViewCore::beginZoom(TTreeMapNode* element) {
    if (animating_) {
        // A new focus change while one animates: the old one ends where it stands.
        zoom_.finish();
        animating_ = false;
    }
    if (settings_->zoomTimeMs == 0 || !focus_ || !host_.animatesZoom() || !isUserInterfaceThread() ||
        buffer_.width() <= 0 || buffer_.height() <= 0 || element->depth() == focus_->depth()) {
        return false;
    }
    animating_ = true;
    zoom_.begin(*this, *focus_, *element, buffer_, detailLevel_, *settings_,
                static_cast<uint32_t>(settings_->zoomTimeMs) * 100, platform::timeGetTime());
    focus_ = element;
    host_.zoomStarted();
    return true;
}

bool TViewCore::zoomFrame() {
    if (!animating_) {
        return false;
    }
    bool finalShown = false;
    {
        const TReadGuard read(cache_);
        const uint32_t now = platform::timeGetTime();
        if (zoom_.frame(*this, buffer_, detailLevel_, *settings_, now)) {
            host_.bufferPainted();
            return true;
        }
        finalShown = zoom_.finalFrame(*this, buffer_, detailLevel_, *settings_, now);
        zoom_.finish();
        animating_ = false;
        // The last frame laid the new focus out: what lies under the pointer changed.
        recomputeHoverAtPointer();
        if (finalShown) {
            takeStatus();
        }
    }
    if (finalShown) {
        // The last frame is the final picture; what changed while it ran (a glow, the hover)
        // is painted at the next tick, without a new layout.
        host_.bufferPainted();
        host_.statusChanged();
        requestRepaint(repaintForInteraction, false);
    } else {
        repaint(settings_->useRealZoom);
    }
    host_.hoverRecomputed();
    if (settings_->useDuzoDezavu) {
        requestRepaint(repaintForInteraction, true);
    }
    return false;
}

void TViewCore::goRoot() {
    if (root_) {
        setFocus(root_, true);
    }
}

void TViewCore::goParent() {
    const TReadGuard read(cache_);
    if (focus_ && focus_->getParent()) {
        setFocus(focus_->getParent(), true);
    }
}

void TViewCore::goBack() {
    const TReadGuard read(cache_);
    if (canGoBack()) {
        --historyIndex_;
        setFocus(history_[static_cast<size_t>(historyIndex_)], false);
    }
}

void TViewCore::goForward() {
    const TReadGuard read(cache_);
    if (canGoForward()) {
        ++historyIndex_;
        setFocus(history_[static_cast<size_t>(historyIndex_)], false);
    }
}

void TViewCore::lessDetail() {
    if (detailLevel_ < 2) {
        return;
    }
    if (detailLevel_ >= deepestDepth_) {
        detailLevel_ = deepestDepth_;
    }
    --detailLevel_;
    requestRepaint(repaintNow, true);
}

void TViewCore::moreDetail() {
    ++detailLevel_;
    requestRepaint(repaintNow, true);
    if (deepestDepth_ < detailLevel_) {
        detailLevel_ = deepestDepth_;
    }
}

void TViewCore::setSelection(TTreeMapNode* node) {
    const TReadGuard read(cache_);
    selection_ = node;
}

void TViewCore::setHover(TTreeMapNode* node) {
    const TReadGuard read(cache_);
    hover_ = node;
}

// --- Pointer and tags

bool TViewCore::updateHover(int x, int y, bool repaint) {
    TTreeMapNode* hit = nullptr;
    bool changed = false;
    {
        const TReadGuard read(cache_);
        if (!focus_ || animating_) {
            return false;
        }
        hit = focus_->hitTest(x, y);
        if (hit != hover_) {
            hover_ = hit;
            changed = true;
            if (hit && settings_->mouseTrail) {
                hit->touch(); // the elements the pointer crosses leave a fading trail
            }
        }
    }
    if (repaint && (changed || hit)) {
        this->repaint(false);
    }
    return changed;
}

TTreeMapNode* TViewCore::selectAt(int x, int y) {
    TTreeMapNode* hit = nullptr;
    bool container = false;
    {
        const TReadGuard read(cache_);
        if (!focus_ || animating_) {
            return nullptr;
        }
        hit = focus_->hitTest(x, y);
        if (!hit) {
            return nullptr;
        }
        selection_ = hit;
        container = hit->getNode() && hit->getNode()->isContainer();
    }
    // The path to a selected container shapes the layout; a selected file only changes colours.
    repaint(container);
    return hit;
}

void TViewCore::zoomSelection() {
    TTreeMapNode* target = nullptr;
    bool goUp = false;
    {
        const TReadGuard read(cache_);
        if (!selection_) {
            return;
        }
        if (selection_->getNode() && selection_->getNode()->isContainer()) {
            if (selection_ == focus_) {
                goUp = true;
            } else {
                target = selection_;
            }
        } else {
            target = selection_->getParent();
        }
    }
    if (goUp) {
        goParent();
    } else if (target) {
        setFocus(target, true);
    }
}

TViewCore::TTagOutcome TViewCore::tagHovered(int key, bool anyViewFiltering) {
    return tagTarget(&TViewCore::hover_, key, anyViewFiltering);
}

TViewCore::TTagOutcome TViewCore::tagSelection(int key, bool anyViewFiltering) {
    return tagTarget(&TViewCore::selection_, key, anyViewFiltering);
}

TViewCore::TTagOutcome TViewCore::tagTarget(TTreeMapNode* TViewCore::*target, int key,
                                            bool anyViewFiltering) {
    TFileSystemNode* element = nullptr;
    bool scanning = false;
    {
        const TReadGuard read(cache_);
        element = this->*target ? (this->*target)->getNode() : nullptr;
        scanning = element && (element->isScanning() || element->isSubtreeScanning());
    }
    // Messages only once the lock is let go: a message box runs an event loop of its own.
    if (scanning) {
        showMessageBox("Tag Consistency Check",
                       "Please wait the end of surveying process on selected element");
        return TTagOutcome::scanning;
    }
    if (!element) {
        return TTagOutcome::nothingHovered;
    }
    if (anyViewFiltering) {
        showMessageBox("Tag Consistency Check", "Please wait the end of filtering process");
        return TTagOutcome::filtering;
    }
    static constexpr uint8_t kTagBits[] = {0, 1, 2, 4, 8};
    const uint8_t bit = kTagBits[std::clamp(key, 0, 4)];
    {
        // Every view hears the change inside the write lock and re-filters where it must.
        const TWriteGuard write(cache_);
        // The element may have gone while a message box was open.
        if (this->*target && (this->*target)->getNode() == element) {
            element->setTags(element->getTags() == bit ? 0 : bit, true);
        }
    }
    return TTagOutcome::tagged;
}

namespace {

TSelectionRect selectionRectOf(const TTreeMapNode& node) {
    const TLayoutRect r = node.rect();
    return {r.left, r.top, r.right, r.bottom};
}

// Whether `node` is `ancestor` or lies below it.
bool isWithin(const TTreeMapNode* node, const TTreeMapNode* ancestor) {
    for (; node; node = node->getParent()) {
        if (node == ancestor) {
            return true;
        }
    }
    return false;
}

bool hasLayoutArea(const TTreeMapNode& node) {
    const TLayoutRect r = node.rect();
    return r.right > r.left && r.bottom > r.top;
}

} // namespace

TTreeMapNode* TViewCore::moveSelection(TArrowDirection direction) {
    TTreeMapNode* next = nullptr;
    bool container = false;
    {
        const TReadGuard read(cache_);
        if (!focus_ || animating_) {
            return nullptr;
        }
        if (!selection_ || selection_ == focus_ || !isWithin(selection_, focus_) ||
            !hasLayoutArea(*selection_)) {
            // The keyboard starts inside the focus, at its first child that was laid out.
            for (int32_t i = 0; i < focus_->childCount() && !next; ++i) {
                TTreeMapNode* child = focus_->childAt(i);
                next = hasLayoutArea(*child) ? child : nullptr;
            }
        } else if (TTreeMapNode* parent = selection_->getParent()) {
            std::vector<TSelectionRect> rects;
            rects.reserve(static_cast<size_t>(parent->childCount()));
            for (int32_t i = 0; i < parent->childCount(); ++i) {
                rects.push_back(selectionRectOf(*parent->childAt(i)));
            }
            const int index = nearestInDirection(selectionRectOf(*selection_), rects, direction);
            next = index >= 0 ? parent->childAt(index) : nullptr;
        }
        if (!next) {
            return nullptr;
        }
        selection_ = next;
        container = next->getNode() && next->getNode()->isContainer();
    }
    // As for a click: a selected container's path shapes the layout.
    repaint(container);
    return next;
}

bool TViewCore::selectionRect(TSelectionRect& rect) const {
    const TReadGuard read(cache_);
    if (!selection_ || !hasLayoutArea(*selection_)) {
        return false;
    }
    rect = selectionRectOf(*selection_);
    return true;
}

std::vector<std::string> TViewCore::focusPathParts() const {
    const TReadGuard read(cache_);
    std::vector<std::string> parts;
    for (const TTreeMapNode* node = focus_; node; node = node->getParent()) {
        if (node == root_ || !node->getParent()) {
            parts.push_back(node->getPath());
            break;
        }
        const TFileSystemNode* element = node->getNode();
        parts.emplace_back(element ? element->getName() : std::string_view{});
    }
    std::reverse(parts.begin(), parts.end());
    return parts;
}

void TViewCore::goUpLevels(int levels) {
    const TReadGuard read(cache_);
    TTreeMapNode* target = focus_;
    for (; target && target != root_ && levels > 0 && target->getParent(); --levels) {
        target = target->getParent();
    }
    if (target && target != focus_) {
        setFocus(target, true);
    }
}

void TViewCore::clearTagsBelowFocus() {
    const TWriteGuard write(cache_);
    if (focus_ && focus_->getNode()) {
        focus_->getNode()->clearTags(true);
    }
    requestRepaint(repaintForInteraction, false);
}

// --- Display switches

void TViewCore::setShowFreeSpace(bool on) {
    if (on != showFreeSpace_) {
        showFreeSpace_ = on;
        requestRepaint(repaintNow, true);
    }
}

void TViewCore::setShowUnknownSpace(bool on) {
    if (on != showUnknownSpace_) {
        showUnknownSpace_ = on;
        requestRepaint(repaintNow, true);
    }
}

void TViewCore::setFileTypeHighlight(std::shared_ptr<const TFileTypeHighlight> highlight) {
    fileTypeHighlight_ = std::move(highlight);
    requestRepaint(repaintNow, false);
}

void TViewCore::setFileClassesStyle(bool on) {
    if (on != fileClassesStyle_) {
        {
            // Workers add and release treemap nodes under the write lock: the walk over the
            // tree that forgets the cached ramps must not run beside them.
            const TWriteGuard write(cache_);
            fileClassesStyle_ = on;
            if (root_) {
                root_->resetColorRamps();
            }
        }
        requestRepaint(repaintNow, true);
    }
}

bool TViewCore::showsFreeSpace() const {
    return showFreeSpace_ && (!filter_ || filter_->hasNoMasks());
}

bool TViewCore::showsUnknownSpace() const {
    return showUnknownSpace_ && (!filter_ || filter_->hasNoMasks());
}

// --- Filter

bool TViewCore::applyFilterBox() {
    return applyFilter(false);
}

bool TViewCore::applyFilter(bool keepEmptyUnfiltered) {
    stopFilterThread();
    auto compiled = std::make_shared<const TFilterEngine>(filterText_, comparison_);
    const std::vector<std::string> errors = compiled->getErrors();
    {
        // Notifications judge with the filter on scan and watch threads, inside the write
        // lock: it changes hands under that lock only. A pass shares the filter it runs
        // with, so a replaced filter lives until its pass is gone.
        const TWriteGuard write(cache_);
        filter_ = errors.empty() ? std::move(compiled) : nullptr;
        filterApplied_ = filter_ && filterText_.find_first_not_of(" \t;") != std::string::npos;
        pendingRefilters_.clear(); // the new pass covers the whole tree
    }
    if (!errors.empty()) {
        showMessageBox(std::string(kFilterConsistencyCaption), filterConsistencyMessage(errors),
                       TMessageIcon::warning);
        return false;
    }
    startFilterPass(root_, focus_, false, filterApplied_ || !keepEmptyUnfiltered);
    return true;
}

void TViewCore::setComparison(std::shared_ptr<const TScanComparison> comparison) {
    // Also a filter that was refused for want of a comparison.
    const bool refilter = root_ && TFilterEngine(filterText_).usesChanges();
    {
        const TWriteGuard write(cache_);
        // The nodes of what went from each folder change with the comparison; the one let
        // go lives until its nodes are gone.
        const std::shared_ptr<const TScanComparison> previous =
            std::exchange(comparison_, std::move(comparison));
        if (root_) {
            syncDeletedSince(*root_, comparison_.get(), !filter_ || filter_->hasNoMasks(), *settings_);
        }
    }
    if (refilter) {
        applyFilterBox();
    } else {
        requestRepaint(repaintNow, true);
    }
}

bool TViewCore::compareWithSavedScan(std::string file) {
    if (!rootRecord_ || !rootRecord_->getRootNode()) {
        return false;
    }
    comparisonJob_.reset();
    comparisonJob_ = std::make_unique<TComparisonJob>(cache_, *rootRecord_->getRootNode(), std::move(file));
    return true;
}

bool TViewCore::adoptFinishedComparison() {
    if (!comparisonJob_) {
        return false;
    }
    std::optional<TComparisonJob::TResult> result = comparisonJob_->takeResult();
    if (!result) {
        return false;
    }
    const std::string file = comparisonJob_->file();
    comparisonJob_.reset();
    if (!result->error.empty() || !result->comparison) {
        showMessageBox("Compare with saved scan", "Cannot compare with " + file + ":\n" + result->error,
                       TMessageIcon::error);
        return true;
    }
    setComparison(std::move(result->comparison));
    return true;
}

void TViewCore::startFilterPass(TTreeMapNode* start, TTreeMapNode* focusNode, bool inherit, bool dropEmpty) {
    stopFilterThread();
    const TReadGuard read(cache_);
    startFilterPassLocked(start, focusNode, inherit, dropEmpty);
}

void TViewCore::startFilterPassLocked(TTreeMapNode* start, TTreeMapNode* focusNode, bool inherit,
                                      bool dropEmpty) {
    if (!start || !focusNode) {
        return;
    }
    requestRepaint(repaintForInteraction, true);
    auto thread =
        std::make_unique<TFilterThread>(proxy_, *this, filter_, start, focusNode, inherit, dropEmpty);
    const std::lock_guard guard(filterThreadMutex_);
    filterThread_ = std::move(thread);
}

void TViewCore::startPendingRefilters() {
    if (!hasPendingRefilters()) {
        return;
    }
    if (isFiltering()) {
        {
            const TReadGuard read(cache_);
            pendingRefilters_.clear();
        }
        host_.postMessage("Tag Consistency Check",
                          "Please wait the end of filtering process, then re-apply the filter to ensure "
                          "consistency.");
        return;
    }
    stopFilterThread(); // the finished pass, joined without the lock
    const TReadGuard read(cache_);
    if (pendingRefilters_.empty()) {
        return;
    }
    // One pass over the lowest element that holds every requested subtree.
    TTreeMapNode* start = pendingRefilters_.front();
    for (TTreeMapNode* other : pendingRefilters_) {
        while (start && !isAtOrAbove(start, other)) {
            start = start->getParent();
        }
    }
    pendingRefilters_.clear();
    startFilterPassLocked(start ? start : root_, start ? start : root_, true);
}

bool TViewCore::hasPendingRefilters() const {
    const TReadGuard read(cache_);
    return !pendingRefilters_.empty();
}

void TViewCore::stopFilterThread() {
    std::unique_ptr<TFilterThread> thread;
    {
        const std::lock_guard guard(filterThreadMutex_);
        thread = std::move(filterThread_);
    }
    if (thread) {
        thread->terminate();
        thread->waitForEnd();
        thread.reset();
        requestRepaint(repaintForBackgroundChange, true);
    }
}

bool TViewCore::isFiltering() const {
    const std::lock_guard guard(filterThreadMutex_);
    return filterThread_ && !filterThread_->isTerminated();
}

int64_t TViewCore::filterProgress() const {
    const std::lock_guard guard(filterThreadMutex_);
    return filterThread_ ? filterThread_->getProgress() : 0;
}

void TViewCore::reapplyFilterIfTagged() {
    if (filter_ && filter_->usesTags()) {
        startFilterPass(root_, focus_, false);
    }
}

void TViewCore::walkTreeMap(TTreeMapNode* node, TScanControl& thread, const TFilterEngine* filter,
                            const TTreeMapNode* stopNode, uint8_t inheritedTags, bool dropEmpty) {
    filterWalk(node, thread, filter, stopNode, inheritedTags, dropEmpty);
}

uint8_t TViewCore::inheritedTagsOf(const TTreeMapNode* node) const {
    return node && node->getNode() ? node->getNode()->getInheritedTags() : 0;
}

void TViewCore::filteringFinished() {
    setStatus(idleText(), false);
    requestRepaint(repaintForBackgroundChange, true);
    host_.workEnded();
}

void TViewCore::scanEnded() {
    requestRepaint(repaintForBackgroundChange, true);
    host_.workEnded();
}

bool TViewCore::hasFinishedFilterThread() const {
    const std::lock_guard guard(filterThreadMutex_);
    return filterThread_ && filterThread_->isTerminated();
}

// --- Scans

bool TViewCore::isMasterScanning() const {
    return rootRecord_ && rootRecord_->isScanning();
}

bool TViewCore::isZoomScanning() const {
    return zoomScanThread_ && !zoomScanThread_->isTerminated();
}

void TViewCore::startMasterScan() {
    if (rootRecord_) {
        const TWriteGuard write(cache_);
        rootRecord_->rescan(this);
    }
    refreshStatus();
}

void TViewCore::stopMasterScan() {
    if (rootRecord_) {
        const TWriteGuard write(cache_);
        rootRecord_->stopScan();
    }
    refreshStatus();
}

void TViewCore::startZoomScan() {
    endZoomScan();
    TFileSystemNode* element = nullptr;
    if (!isSavedScan()) { // nothing on disk belongs to a saved scan
        const TReadGuard read(cache_);
        element = focus_ ? focus_->getNode() : nullptr;
    }
    if (element && (element->isFolder() || element->isDrive()) && !element->isPseudo()) {
        auto* folder = static_cast<TFolderNode*>(element); // only folders can be scanned
        zoomScanThread_ = std::make_unique<TSurveyThread>(this, proxy_, folder);
        zoomScanThread_->start();
    }
    refreshStatus();
}

bool TViewCore::startFolderScan(const std::vector<std::string>& names) {
    endZoomScan();
    TFileSystemNode* folder = nullptr;
    if (!isSavedScan() && rootRecord_) {
        const TReadGuard read(cache_);
        folder = rootRecord_->getRootNode();
        for (const std::string& name : names) {
            TFileSystemNode* child = nullptr;
            for (int32_t i = 0; folder && i < folder->getChildCount(); ++i) {
                if (folder->getChild(i)->getName() == name) {
                    child = folder->getChild(i);
                    break;
                }
            }
            folder = child;
            if (!folder) {
                break;
            }
        }
    }
    const bool scannable = folder && (folder->isFolder() || folder->isDrive()) && !folder->isPseudo();
    if (scannable) {
        zoomScanThread_ = std::make_unique<TSurveyThread>(this, proxy_, static_cast<TFolderNode*>(folder));
        zoomScanThread_->start();
    }
    refreshStatus();
    return scannable;
}

void TViewCore::stopZoomScan() {
    endZoomScan();
    refreshStatus();
}

void TViewCore::endZoomScan() {
    if (zoomScanThread_) {
        zoomScanThread_->terminate();
        zoomScanThread_->waitForEnd();
        zoomScanThread_.reset();
        requestRepaint(repaintForBackgroundChange, true);
    }
}

// --- Settings

void TViewCore::applySettings() {
    TConfigPtr published = getConfig();
    {
        // Painted nodes point into the snapshot's ramps: they forget them before it goes.
        const TWriteGuard write(cache_);
        if (root_) {
            root_->resetColorRamps();
        }
        settings_ = std::move(published);
    }
    repaintIntervalMs_ = settings_->refreshDelayMs * 10;
    requestRepaint(repaintForBackgroundChange, true);
}

// --- Repaint scheduling

void TViewCore::requestRepaint(TRepaintMode mode, bool relayout) {
    if (relayout) {
        layoutRequests_.fetch_add(1, std::memory_order_release);
    }
    if (mode == repaintNow && !isUserInterfaceThread()) {
        mode = repaintForInteraction; // workers never paint: the next tick does
    }
    switch (mode) {
    case repaintNow:
        repaint(relayout || pendingRelayout_.exchange(false));
        break;
    case repaintForInteraction:
    case repaintForBackgroundChange: {
        const int wanted = mode == repaintForInteraction ? 2 : 1;
        int current = pendingRepaint_.load();
        while (current < wanted && !pendingRepaint_.compare_exchange_weak(current, wanted)) {
        }
        if (relayout) {
            pendingRelayout_ = true;
        }
        break;
    }
    }
}

int32_t TViewCore::repaintTick() {
    adoptFinishedComparison();
    startPendingRefilters();
    if (hasFinishedFilterThread()) {
        stopFilterThread(); // joined without the lock
    }
    if (rootRecord_ && rootRecord_->refreshVolumeFigures()) {
        requestRepaint(repaintForBackgroundChange, true);
    }
    // Folders the full watch table left out are told once per root (the cache logs it
    // too), once "Scanning..." is over so that "Ready" does not cover the notice at once.
    if (rootRecord_ && !closing_ && !scanningShown_) {
        if (const std::string notice = rootRecord_->takeWatchNotice(); !notice.empty()) {
            setStatus(notice, false);
        }
    }
    const TReadGuard read(cache_);
    if (pendingRepaint_ != 0 && !animating_) {
        if (!host_.isDrawingAreaHidden()) {
            const int pending = pendingRepaint_.exchange(0);
            const bool relayout = pendingRelayout_.exchange(false);
            repaint(relayout); // takes the status too
            paceRefresh(pending == 2);
        }
    }
    // Progress, sizes and scans move without a repaint as well (a hidden view, a filtered-out
    // change): the windows hear of a status that differs from the one they show.
    if (takeStatus() && started_) {
        host_.statusChanged();
    }
    return repaintIntervalMs_;
}

void TViewCore::paceRefresh(bool interaction) {
    const TConfig& settings = *settings_;
    const uint32_t now = platform::timeGetTime();
    const int32_t wanted =
        interaction || !settings.useDuzoDezavu ? settings.refreshDelayMs : settings.idleRefreshDelayMs;
    if (wanted != repaintIntervalMs_) {
        if (!settings.useDuzoDezavu || wanted < repaintIntervalMs_) {
            repaintIntervalMs_ = wanted;
        } else if (now - lastInteractionTick_ > kIdleAfterMs) {
            repaintIntervalMs_ = wanted;
        } else {
            ++repaintIntervalMs_; // slow down gently while the user was active recently
        }
    }
    if (interaction) {
        lastInteractionTick_ = now;
    }
}

void TViewCore::resizeBuffer(int width, int height, double pixelRatio) {
    buffer_.setPixelRatio(pixelRatio);
    buffer_.setSize(width, height);
    requestRepaint(repaintNow, true);
}

namespace {

// Whether a file element is shown anywhere below `node`.
bool showsAFile(const TTreeMapNode& node) {
    for (int32_t i = 0; i < node.childCount(); ++i) {
        const TTreeMapNode* child = node.childAt(i);
        const TFileSystemNode* element = child->getNode();
        if ((element && element->isFile()) || showsAFile(*child)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool TViewCore::nothingMatchesFilter() const {
    if (!filterApplied_ || focus_ != root_ || !root_ || isFiltering() || isMasterScanning()) {
        return false;
    }
    // Nothing to draw: no weight at all (a drive's free space shown under a filter without
    // masks has some), and no file, only folders left empty by the filter (a pass during
    // the scan keeps the folders it saw) or none at all. The walk runs only for a root
    // that weighs nothing.
    return root_->getDiskSize() == 0 && !showsAFile(*root_);
}

void TViewCore::repaint(bool withLayout, bool settled) {
    bool drawn = false;
    {
        const TReadGuard read(cache_);
        drawn = root_ && focus_ && buffer_.width() > 0 && buffer_.height() > 0;
        if (drawn) {
            // A settled picture is painted as if every change were older than its glow.
            const uint32_t now = platform::timeGetTime() + (settled ? kGlowMs + 1 : 0);
            if (withLayout) {
                // Between layout and painting: the highlight is drawn on what is under the
                // pointer now, not on the element that was there before the layout.
                buffer_.setFontSize(settings_->fontSize);
                deepestDepth_ = layoutTreeMap(*focus_, selectionNode(), buffer_, detailLevel_, *settings_);
                recomputeHoverAtPointer();
            }
            renderTreeMap(*this, *focus_, buffer_, detailLevel_, false, now, *settings_);
            if (nothingMatchesFilter()) {
                // Rather than one empty box with a tiny caption, say why the map is empty.
                const TViewColors colors = host_.viewColors();
                paintCentredMessage(buffer_, kNothingMatchesText, kMessagePoints, colors.background,
                                    colors.text);
            }
        } else {
            buffer_.fill(kTreeMapBackground);
        }
        takeStatus();
    }
    host_.bufferPainted();
    if (started_) {
        host_.statusChanged();
    }
    if (drawn && withLayout) {
        host_.hoverRecomputed();
    }
}

void TViewCore::recomputeHoverAtPointer() {
    int x = 0;
    int y = 0;
    if (focus_ && host_.pointerPosition(x, y)) {
        hover_ = focus_->hitTest(x, y);
    }
}

// --- Status

TViewStatus TViewCore::status() const {
    const std::lock_guard guard(statusMutex_);
    return status_;
}

void TViewCore::refreshStatus() {
    {
        const TReadGuard read(cache_);
        takeStatus();
    }
    if (started_) {
        host_.statusChanged();
    }
}

bool TViewCore::takeStatus() {
    TViewStatus taken;
    taken.progress = progressLine();
    taken.caption = displayName() + " - " + taken.progress.text;
    taken.percentShown = percentShown();
    taken.filtering = isFiltering();
    taken.toolbar = toolbarStateOf(*this);
    if (focus_) {
        taken.focusPath = focus_->getPath();
    }
    const std::lock_guard guard(statusMutex_);
    if (taken == status_) {
        return false;
    }
    status_ = std::move(taken);
    return true;
}

std::string TViewCore::failure() const {
    std::string reason = rootRecord_ ? rootRecord_->scanFailure() : std::string();
    if (reason.empty() && zoomScanThread_) {
        reason = zoomScanThread_->failure();
    }
    if (reason.empty()) {
        const std::lock_guard guard(filterThreadMutex_);
        reason = filterThread_ ? filterThread_->failure() : std::string();
    }
    return reason;
}

TProgressLine TViewCore::progressLine() const {
    TProgressLine line;
    if (!root_ || !focus_) {
        return line;
    }
    const TFileSystemNode* rootElement = root_->getNode();
    const bool driveRoot = rootElement && rootElement->isDrive();
    if (isFiltering()) {
        const int64_t total = std::max<int64_t>(root_->getDiskSize(), 1);
        line.visible = true;
        line.text = percentText("filtering ", filterProgress(), total, line.position);
    } else if (isZoomScanning()) {
        line.visible = driveRoot;
        if (driveRoot) {
            const int64_t total = std::max<int64_t>(zoomScanThread_->getStartNode()->getDiskSize(), 1);
            line.text = percentText("zoom scan ", zoomScanThread_->getProgress(), total, line.position);
        } else {
            line.text = "zoom scan...";
        }
    } else if (isMasterScanning()) {
        line.visible = driveRoot;
        if (driveRoot) {
            const int64_t total = rootElement->getCapacity() - rootElement->getFreeBytes();
            if (total > 0) {
                line.text = percentText("full scan ", rootRecord_->getScanProgress(), total, line.position);
            } else {
                line.position = 100;
                line.text = "full scan 100%";
            }
        } else {
            line.text = "full scan...";
        }
    } else if (const std::string reason = failure(); !reason.empty()) {
        line.text = "Failed: " + reason;
    } else {
        line.text = idleText();
    }
    return line;
}

std::string TViewCore::idleText() const {
    const size_t unwatched = rootRecord_ ? rootRecord_->unwatchedFolders() : 0;
    if (unwatched == 0) {
        return "Ready";
    }
    return watchTableFullNotice(rootRecord_->getRootNode()->getName(), unwatched);
}

int32_t TViewCore::percentShown() const {
    if (!root_ || !focus_) {
        return 0;
    }
    const int64_t rootSize = root_->getDiskSize();
    const double share =
        static_cast<double>(focus_->getDiskSize()) / static_cast<double>(rootSize == 0 ? 1 : rootSize);
    return static_cast<int32_t>(share * 10000.0);
}

void TViewCore::setStatus(const std::string& text, bool adsScan) {
    host_.setMasterStatus(text, adsScan);
}

void TViewCore::showScanning() {
    if (closing_) {
        return;
    }
    scanningNoticeTick_ = platform::coarseTimeGetTime(); // once per element a scan adds
    if (!scanningShown_.exchange(true)) {
        setStatus("Scanning...", true);
    }
}

void TViewCore::scanningMessageTick() {
    if (scanningShown_ && platform::timeGetTime() - scanningNoticeTick_ >= kScanningMessageMs) {
        scanningShown_ = false;
        setStatus(idleText(), false);
    }
}

// --- Element removal

void TViewCore::redirectReferences(TTreeMapNode* node) {
    VOLUSCOPE_CHECK(mayWriteOnThisThread(), "references are redirected under the write lock");
    TTreeMapNode* parent = node->getParent();
    if (isAtOrAbove(node, focus_)) {
        focus_ = parent;
    }
    if (isAtOrAbove(node, selection_)) {
        selection_ = nullptr;
    }
    if (animating_ && zoom_.involves(node)) {
        zoom_.cancel(); // the next frame ends the animation with the redirected focus
    }
    if (isAtOrAbove(node, hover_)) {
        hover_ = nullptr; // a pool may hand the node out again: it must not stay hovered
    }
    for (TTreeMapNode*& pending : pendingRefilters_) {
        if (isAtOrAbove(node, pending)) {
            pending = parent;
        }
    }
    for (TTreeMapNode*& entry : history_) {
        if (isAtOrAbove(node, entry)) {
            entry = parent;
        }
    }
    for (int32_t i = static_cast<int32_t>(history_.size()) - 1; i >= 1; --i) {
        if (history_[static_cast<size_t>(i)] == history_[static_cast<size_t>(i - 1)]) {
            history_.erase(history_.begin() + i);
            if (i <= historyIndex_) {
                --historyIndex_;
            }
        }
    }
    requestRepaint(repaintForBackgroundChange, true);
}

const TTreeLock* TViewCore::guardingLock() const {
    return &cache_.treeLock();
}

TTreeMapNode* TViewCore::hoverNode() const {
    checkNavigationRead();
    if (!hover_ || !settings_->mouseHover) {
        return nullptr;
    }
    return hover_;
}

// --- Listener

void TViewCore::lockForWrite() {
    cache_.beginWrite();
}

void TViewCore::unlockForWrite() {
    cache_.endWrite();
}

void TViewCore::closeView() {
    host_.requestClose();
}

bool TViewCore::isRootNode(const TFileSystemNode* node) const {
    return root_ && node == root_->getNode();
}

TSyncResult TViewCore::nodeAdded(TFileSystemNode* node, uint8_t inheritedTags) {
    if (!root_) {
        return {};
    }
    const bool passes =
        !filter_ ||
        filter_->evaluate(*node, platform::getSystemTimeAsFileTime(), inheritedTags, kNoChange).visible;
    if (!passes) {
        return {}; // the repaint tick shows the progress of the scan
    }
    if (TTreeMapNode::of(node, this)) {
        return {}; // already shown (a filter pass got there first)
    }
    TTreeMapNode* start = node->getParent() ? TTreeMapNode::of(node->getParent(), this) : nullptr;
    const TSyncResult result = syncElement(start ? start : root_, node, TSyncKind::add, *settings_);
    if (result.done) {
        requestRepaint(repaintForBackgroundChange, true);
    }
    showScanning();
    return result;
}

TSyncResult TViewCore::nodeModified(TFileSystemNode* node, uint8_t inheritedTags,
                                    const TFileModifiedAttributes& change) {
    if (!root_) {
        return {};
    }
    if (TTreeMapNode* own = TTreeMapNode::of(node, this)) {
        // First the counts: whatever follows (a removal by the filter included) then sees
        // the parent's sums in step with the element. Without a size change this only sorts
        // an unsorted list, as any change does.
        own->followElementSizes(change.sizesChanged ? change.oldSize : own->getSize(),
                                change.sizesChanged ? change.oldDiskSize : own->getDiskSize(),
                                settings_->useSorting);
    }
    bool refilter = false;
    if (filter_) {
        const TFilterVerdict verdict =
            filter_->evaluate(*node, platform::getSystemTimeAsFileTime(), inheritedTags, change);
        if (!verdict.visible) {
            nodeRemoved(node);
            return {};
        }
        refilter = verdict.refilterSubtree;
    }
    TTreeMapNode* start = TTreeMapNode::of(node, this);
    TSyncKind kind = TSyncKind::update;
    if (!start) {
        start = node->getParent() ? TTreeMapNode::of(node->getParent(), this) : nullptr;
        start = start ? start : root_;
        kind = TSyncKind::add;
    }
    const TSyncResult result = syncElement(start, node, kind, *settings_);
    if (refilter) {
        // Inside the write lock, perhaps on a worker: the user-interface thread starts it.
        pendingRefilters_.push_back(start);
        host_.workEnded();
    }
    if (result.done) {
        requestRepaint(repaintForBackgroundChange, true);
    }
    showScanning();
    return result;
}

TSyncResult TViewCore::nodeRemoved(TFileSystemNode* node) {
    if (!root_) {
        return {};
    }
    // Sums held back for an open size batch go up first: the release of empty ancestors
    // below reads them.
    settleHeldBackSizes();
    if (node == root_->getNode()) {
        host_.requestClose();
        return {};
    }
    if (TTreeMapNode* own = TTreeMapNode::of(node, this)) {
        TTreeMapNode* start = own->getParent() ? own->getParent() : root_;
        if (syncElement(start, node, TSyncKind::remove, *settings_).done) {
            requestRepaint(repaintForBackgroundChange, true);
        }
        releaseUpwardsWhileEmpty(start);
        showScanning();
    }
    return {};
}

void TViewCore::sizesSettled(TFileSystemNode* /*folder*/) {
    settleHeldBackSizes(); // held only for the one batch open on the tree
}

void TViewCore::releaseUpwardsWhileEmpty(TTreeMapNode* start) {
    bool released = false;
    while (start && start != root_ && start->getDiskSize() == 0) {
        TTreeMapNode* parent = start->getParent();
        redirectReferences(start);
        start->release();
        start = parent;
        released = true;
    }
    if (released) {
        requestRepaint(repaintForBackgroundChange, true);
    }
}

} // namespace voluscope
