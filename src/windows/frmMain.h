// The main window: the document area holding the views, the menu, the toolbar and the
// status line. It owns the scan data cache that every view shares, opens the views asked
// for on the command line, by dropping folders or through the start window, and forwards
// navigation and display commands to the active view.
#pragma once

#include "app/commandLine.h"
#include "view/masterStatus.h"
#include "view/startChoices.h"
#include "windows/frmConfig.h"
#include "windows/frmView.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QMdiArea;
class QMenu;
class QTimer;
class QToolBar;

namespace voluscope {

class TDataCache;
class TfrmConsole;
class TfrmExport;
class TfrmStart;
struct TToolbarState;

class TfrmMain final : public QMainWindow,
                       public TViewWindowOwner,
                       public TStartWindowHost,
                       public TConfigDialogHost {
    Q_OBJECT
public:
    // A main window that opens `requestedScans` once its event loop runs (the start window
    // when there are none). Creates the shared data cache and the log console.
    explicit TfrmMain(std::vector<TRequestedScan> requestedScans);
    // Closes every view (last to first) before the data cache goes.
    ~TfrmMain() override;

    // Opens a view of `path`, listed in the Windows menu as `caption`, with `filterText` in
    // its filter box. With more than one view the views are tiled side by side.
    void openView(const std::string& path, const std::string& caption,
                  const std::string& filterText) override;
    // Loads the saved scan `file` (an ncdu JSON export, gzip too) and opens a view of it
    // with `filterText`; a file that cannot be loaded shows "Open scan" with the reason and
    // where the file broke. True when a view opened.
    bool openSavedScan(const std::string& file, const std::string& filterText = {});
    // Writes the active view's scan to `file` as an ncdu JSON export (gzip when the name
    // ends in ".gz"); a failure shows "Save scan" with the reason. True on success.
    bool saveActiveScan(const std::string& file);
    // Asks for the file of "Save scan..." (`save`) or "Open scan..."; empty when cancelled.
    // A file dialog; tests replace it.
    std::function<std::string(bool save)> chooseScanFile;
    // The active view, or null.
    TfrmView* getActiveView() const;
    // Every view, in the document area's order of creation.
    std::vector<TfrmView*> views() const;
    // Sets the toolbar from `view` (or for no view).
    void updateToolbar(TfrmView* view);
    // Every view takes the published settings.
    void applySettingsToViews() override;
    bool isAnyViewFiltering() const override;
    void reapplyTagFilters() override;
    // Opens the folders of `paths` (dropped or given), each checked first: anything else
    // shows "Bad Path" and is skipped.
    void openDroppedPaths(const std::vector<std::string>& paths);
    // Shows the text that setMasterStatus left (the status timer's job; tests call it).
    void statusTimerTimer();
    // The start timer's tick: opens the requested scans (once).
    void startTimerTimer();

    QString statusText() const;
    TfrmConsole* console() const { return console_; }
    TfrmStart* startWindow() const { return startWindow_; }
    TfrmExport* exportDialog() const { return exportDialog_; }
    TfrmConfig* configDialog() const { return configDialog_; }
    QMdiArea* mdiArea() const { return mdiArea_; }
    TDataCache& cache() { return *cache_; }
    // The window's action `id`, for the keyboard handling of the views and for tests; every
    // action exists from construction on.
    QAction* action(TMainAction id) const override;
    // The user manual's file: the installed copy, else the one beside a build tree; empty
    // when there is none.
    static QString userManualPath();
    // Side by side, each full height ("Tile Vertically"); stacked, each full width.
    void tileVertically();
    void tileHorizontally();
    // Views side by side, each full height, or stacked, each full width.
    void tile(bool sideBySide);

    // --- TViewWindowOwner.
    void setMasterStatus(const std::string& text, bool adsScan) override;
    void viewActivated(TfrmView* view) override;
    void viewClosed(TfrmView* view) override;
    void addViewMenuItem(QAction* item) override;
    void removeViewMenuItem(QAction* item) override;
    void treeListResized(int width) override;
    // Shows or hides the tree list in every view and keeps the choice in the settings file.
    void setTreeListShown(bool shown);
    // The Types and Largest files panels of every view, and the settings that keep them.
    void setTypesShown(bool shown);
    void setLargestFilesShown(bool shown);
    void summaryPanelsResized(int width) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Where the window opens: its place when the program last ended, else four fifths of
    // the screen, centred.
    void placeAtStart();
    // Keeps the places of this window and the log console in the settings file, when they
    // changed.
    void rememberPlaces();
    void createActions();
    void createMenus();
    void createToolBar();
    // Creates the action `id` (owned by the window) and enters it in the table.
    QAction* makeAction(TMainAction id, const QString& caption, const QString& hint, int image = -1);
    // "File" > "Compare with saved scan...": holds the active view against a saved scan.
    QAction* makeCompareAction();
    void applyToolbarState(const TToolbarState& state);
    // Frames a new view in the document area and makes it the active one.
    void showViewFrame(TfrmView* view);
    void openHelpWindow(const char* caption, const std::string& text);
    void showCommandLineHelp();
    void openWebPage(const std::string& address);
    void openUserManual();
    // Runs `command` on the active view, if any, then refreshes the toolbar.
    template <typename Command>
    void onActiveView(Command command);

    std::vector<TRequestedScan> requestedScans_;
    std::unique_ptr<TDataCache> cache_;
    TMasterStatus masterStatus_;
    bool started_ = false;
    bool closingDown_ = false;       // the window closes: views closing now are not the user's doing
    int32_t savedTreeListWidth_ = 0; // the tree list's width in the settings file
    int32_t savedSummaryPanelsWidth_ = 0;
    QMdiArea* mdiArea_;
    TfrmConsole* console_;
    TfrmStart* startWindow_;
    TfrmExport* exportDialog_;
    TfrmConfig* configDialog_;
    QLabel* status_;
    QTimer* activeViewTimer_;
    QTimer* startTimer_;
    QToolBar* toolBar_ = nullptr;
    QMenu* mnuWindows_ = nullptr;
    QAction* mnuWindowsSeparator_ = nullptr;
    std::vector<QAction*> viewMenuItems_;
    std::array<QAction*, kMainActionCount> actions_{}; // filled by createActions
};

} // namespace voluscope
