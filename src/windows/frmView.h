// A view window: one scanned root as a treemap inside the main window's document area. The
// widgets (filter panel, progress line, share bar, drawing area, "Closing..." panel, timers)
// sit over a TViewCore, which does the work; this class only wires events to it and shows
// what it reports.
#pragma once

#include "config/cleanupAction.h"
#include "view/mainActions.h"
#include "view/shownElement.h"
#include "view/viewCore.h"
#include "view/viewHost.h"
#include "view/viewKeys.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTimer;

namespace voluscope {

class TDataCache;
struct TSavedScan;
class TPaintBox32;
class TTooltip;
class TSummaryPanels;
class TTreeListPanel;
class TfrmView;

// What a view window asks of the main window that holds it.
class TViewWindowOwner {
public:
    virtual ~TViewWindowOwner() = default;
    // The status line; any thread (it only posts).
    virtual void setMasterStatus(const std::string& text, bool adsScan) = 0;
    // The view became active or changed what the toolbar shows (user-interface thread).
    virtual void viewActivated(TfrmView* view) = 0;
    // The view is closing (user-interface thread).
    virtual void viewClosed(TfrmView* view) = 0;
    // The view's entry of the Windows menu, added at creation and removed at destruction.
    virtual void addViewMenuItem(QAction* item) = 0;
    virtual void removeViewMenuItem(QAction* item) = 0;
    // The main window's action `id`: keys act through it, and only while it is enabled.
    virtual QAction* action(TMainAction id) const = 0;
    // Whether a filter pass runs in any view (tags wait for it), and re-filtering every view
    // whose filter uses tags.
    virtual bool isAnyViewFiltering() const = 0;
    virtual void reapplyTagFilters() = 0;
    // The user moved the splitter between the map and the tree list to `width` (logical pixels).
    virtual void treeListResized(int width) { (void)width; }
    // The same for the column of the Types and Largest files panels.
    virtual void summaryPanelsResized(int width) { (void)width; }
};

class TfrmView final : public QWidget, public TViewHost {
    Q_OBJECT
public:
    // A view of `path` shown as `caption` (the path when empty) with `filterText` in its
    // filter box. It starts surveying at `startSurveying`, or else once the event loop runs;
    // a path that is no folder shows "Bad Path" and closes the view. It has no title until
    // then: the first one it shows is the scan's.
    TfrmView(TViewWindowOwner& owner, const std::string& path, const std::string& caption,
             const std::string& filterText, TDataCache& cache, QWidget* parent = nullptr);
    // Stops the view's threads and releases its treemap and its hold on the root.
    ~TfrmView() override;
    // Makes the view show `scan` (loaded; its error empty) instead of surveying its path.
    // Call before the event loop runs, i.e. right after construction.
    void setSavedScan(TSavedScan scan);
    // Starts the scan (or the saved scan) now, once: the holder calls it before the view is
    // first shown, so that its first frame and title show the scan's state, never "Ready".
    void startSurveying() { actStartSurveying(); }
    // The element menu of a saved scan's view: Copy path only, since nothing it shows is on
    // this disk.
    static void fillSavedScanMenu(QMenu& menu);

    TViewCore& core() { return *core_; }
    const TViewCore& core() const { return *core_; }
    // The display name: the caption, or the path (a saved scan's caption once it is loaded).
    QString displayName() const;
    // The sub-window that frames this view in the main window, or null before it is added.
    QMdiSubWindow* subWindow() const;
    QAction* actViewMenuItem() const { return actViewMenuItem_; }
    QLineEdit* edtFilter() const { return edtFilter_; }
    QPushButton* btnFilter() const { return btnFilter_; }
    TPaintBox32* pnlGraph() const { return pnlGraph_; }
    TTooltip* tooltip() const { return tooltip_; }
    // The path bar above the treemap: one button per part of the focus's path from the root
    // (object names "pathPart0" for the root, ...), each zooming out to that element.
    QWidget* pathBar() const { return pathBar_; }
    // Whether the arrow keys placed the selection (it is framed, and Up moves it).
    bool isKeyboardSelecting() const { return keyboardSelecting_; }
    QTimer* tipTimer() const { return tipTimer_; }
    // The tree list beside the map and the splitter between them.
    TTreeListPanel* treeList() const { return treeList_; }
    QSplitter* splitter() const { return splitter_; }
    // Shows or hides the tree list (the main window's toggle); a shown list catches up at once.
    void setTreeListShown(bool shown);
    // The Types and Largest files panels beside the map, and their toggles.
    TSummaryPanels* summaryPanels() const { return summary_; }
    void setSummaryPanelsShown(bool types, bool largestFiles);

    // --- The tooltip's timer: it shows after the pointer rests 750 ms, hides after 5 s.
    void armTips();
    void disableTips();
    void restartTip();
    void showTip();
    void hideTip();
    void tipTimerTimer();
    // Runs the element menu for the selection at `screenPoint` (the right button's job;
    // tests answer the menu through `runMenu`).
    void popupElementMenu(const QPoint& screenPoint);
    // What shows the element menu; replaceable so tests can pick a command without a modal loop.
    std::function<bool(QWidget* owner, const std::string& path, bool mayTrash, const QPoint& at)> runMenu;
    // The same for a view of a saved scan.
    std::function<bool(QWidget* owner, const std::string& path, bool mayTrash, const QPoint& at)>
        runSavedMenu;

    // --- Cleanup actions on the selection: the element menu's entries and their shortcuts.
    // The actions the element menu offers for the selection (none for free or unknown space
    // and in a saved scan's view).
    std::vector<TCleanupAction> cleanupActionsForSelection();
    // Runs `action` on the selection as its menu entry does (asking first when it says so);
    // once it ended, the view follows its refresh choice. True when it started.
    bool runCleanupActionOnSelection(const TCleanupAction& action);

    // Applies the filter box (Enter in it, or the Filter button).
    void applyFilter();
    // The main window made this view active: repaint with layout and tell it.
    void activated();
    // The settings changed: the view takes them and follows the new repaint interval.
    void applySettings();
    // The repaint timer's tick (tests call it instead of waiting for the timer).
    void repaintTimerTimer();

    // --- TViewHost.
    void setMasterStatus(const std::string& text, bool adsScan) override;
    void requestClose() override;
    void postMessage(const std::string& caption, const std::string& text) override;
    bool isDrawingAreaHidden() const override { return drawingAreaHidden_; }
    void flashMainWindow() override;
    void workEnded() override;
    void viewActivated() override;
    void statusChanged() override;
    void bufferPainted() override;
    bool animatesZoom() const override { return true; }
    void zoomStarted() override;
    TViewColors viewColors() const override;
    bool pointerPosition(int& x, int& y) const override;
    void hoverRecomputed() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Gives the tree list its first width while the user has not chosen one.
    void placeTreeList();
    void actStartSurveying();
    void drawingAreaResized();
    void animationTimerTimer();
    void updateDrawingAreaVisibility();
    void closeWindow();
    void pnlGraphMouseMove(const QPoint& point);
    void pnlGraphMouseDown(const QPoint& point, Qt::MouseButton button);
    void pnlGraphDblClick();
    void updateHover(const QPoint& point, bool moveTooltip, bool repaint);
    // True when the key was the view's (then no control sees it).
    bool formKeyDown(const QKeyEvent& event);
    // The keys of the treemap itself while it has the keyboard focus: arrows, Enter, the menu
    // keys. True when the key was one of them.
    bool mapKeyDown(const QKeyEvent& event);
    // Frames the keyboard selection (or the whole map) after a paint or a move.
    void updateFocusFrame();
    // Rebuilds the path bar when the focus changed (or `force`).
    void refreshPathBar(bool force);
    // A part of the path bar was clicked: zoom out `levels` steps with history.
    void pathPartClicked(int levels);
    void runCommand(const TKeyResult& result);
    // Takes the selection as the element menu's element (menuElement_, its size text); false
    // for free or unknown space, or no selection.
    bool captureMenuElement(std::string& path, bool& mayTrash);
    // Starts `action` on menuElement_, then follows its refresh choice.
    bool startCleanupAction(const TCleanupAction& action);
    // The shortcuts of the cleanup actions in the settings, made anew by applySettings.
    void rebuildCleanupShortcuts();
    void triggerIfEnabled(TMainAction id);

    TViewWindowOwner& owner_;
    std::unique_ptr<TViewCore> core_;
    // The element whose menu is open, as shown when the menu opened: its commands act on it
    // only when it is still there (see runElementCommand).
    TShownElement menuElement_;
    std::string menuElementSize_; // its size text, for the question of an action
    std::vector<QAction*> cleanupShortcuts_;
    std::atomic<bool> drawingAreaHidden_{true};
    bool surveyStarted_ = false;
    std::unique_ptr<TSavedScan> savedScan_; // shown instead of a survey, once started
    TViewKeys keys_;
    QPoint lastMouse_{-1, -1};
    bool pointerOverGraph_ = false;      // between a move over the treemap and the pointer leaving it
    bool keyboardSelecting_ = false;     // the arrows placed the selection; a click ends it
    const void* pathBarFocus_ = nullptr; // the focus the path bar shows (compared, never used)
    bool listTickQueued_ = false;        // the tree list follows a focus change from the event loop
    bool tipsAllowed_ = true;
    bool tipPending_ = true;
    QLabel* label1_;
    QLineEdit* edtFilter_;
    QPushButton* btnFilter_;
    QProgressBar* progress_;
    QLabel* lblProgress_;
    QProgressBar* percentShown_;
    QWidget* pathBar_;
    TPaintBox32* pnlGraph_;
    QSplitter* splitter_;
    TTreeListPanel* treeList_;
    TSummaryPanels* summary_;
    QLabel* pnlClosing_;
    QTimer* repaintTimer_;
    QTimer* scanningMessageTimer_;
    QTimer* animationTimer_;
    TTooltip* tooltip_;
    QTimer* tipTimer_;
    QAction* actViewMenuItem_;
};

} // namespace voluscope
