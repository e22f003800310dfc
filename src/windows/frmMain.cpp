// The main window: menu, toolbar, status line, the views in a document area, drops and the
// closing order.
#include "windows/frmMain.h"

#include "cache/dataCache.h"
#include "config/config.h"
#include "platform/replacingFile.h"
#include "util/messageService.h"
#include "version.h"
#include "view/helpTexts.h"
#include "view/toolbarState.h"
#include "view/versionText.h"
#include "view/windowPlacement.h"
#include "windows/frmAbout.h"
#include "windows/frmConsole.h"
#include "windows/frmExport.h"
#include "windows/frmHelp.h"
#include "windows/frmStart.h"
#include "windows/iconResources.h"
#include "windows/qtText.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace voluscope {

namespace {

// The number must be one of TActionImage's values, since it is cast without a check. makeAction
// filters out negative numbers before it calls this; applyToolbarState passes on the numbers from
// the toolbar state as they are.
QIcon imageIcon(int image) {
    return projectIcon(actionImageName(static_cast<TActionImage>(image)));
}

// "Voluscope " + the four-number version, and " - " + the maker's address when one is set.
QString mainCaption() {
    QString caption = "Voluscope " + QString::fromStdString(versionText(VOLUSCOPE_VERSION));
    const std::string& address = getConfig()->webAddress;
    if (!address.empty()) {
        caption += " - " + fromUtf8(address);
    }
    return caption;
}

} // namespace

// Sets up everything but opens no scan: the requested scans are kept until startTimerTimer runs
// after the first show. The order of the create calls matters, because the menus and the toolbar
// look up actions that createActions must have stored first.
TfrmMain::TfrmMain(std::vector<TRequestedScan> requestedScans)
    : requestedScans_(std::move(requestedScans)), cache_(std::make_unique<TDataCache>()),
      mdiArea_(new QMdiArea(this)), console_(new TfrmConsole(this)), startWindow_(new TfrmStart(*this, this)),
      exportDialog_(new TfrmExport(this)), configDialog_(new TfrmConfig(this, *this)),
      status_(new QLabel(this)), activeViewTimer_(new QTimer(this)), startTimer_(new QTimer(this)) {
    setObjectName("frmMain");
    // The widths at program start are kept apart from the configuration. treeListResized and
    // summaryPanelsResized publish new widths without saving them, so at the end rememberPlaces
    // needs these copies to see that something changed.
    savedTreeListWidth_ = getConfig()->treeListWidth;
    savedSummaryPanelsWidth_ = getConfig()->summaryPanelsWidth;
    mdiArea_->setObjectName("mdiArea");
    setCentralWidget(mdiArea_);
    // Must come before placeAtStart, which hands the current width and height to
    // firstStartPlacement when there is no stored place to restore.
    resize(606, 571);
    placeAtStart();
    createActions();
    createMenus();
    createToolBar();

    status_->setObjectName("status");
    status_->setMinimumWidth(50);
    statusBar()->addWidget(status_, 1);

    activeViewTimer_->setObjectName("activeViewTimer");
    // Once a second the toolbar is computed afresh from the active view, so changes that no
    // command caused, such as a scan coming to its end, show up within about a second.
    activeViewTimer_->setInterval(1000);
    connect(activeViewTimer_, &QTimer::timeout, this, [this] {
        if (TfrmView* view = getActiveView()) {
            updateToolbar(view);
        }
    });
    activeViewTimer_->start();
    startTimer_->setObjectName("startTimer");
    // Fires once, one millisecond after showEvent starts it, so the requested scans are opened
    // from the event loop and not from inside the show event.
    startTimer_->setSingleShot(true);
    startTimer_->setInterval(1);
    connect(startTimer_, &QTimer::timeout, this, &TfrmMain::startTimerTimer);
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* frame) {
        // The signal also comes with a null frame when no subwindow is active any more; the
        // toolbar and the ticks are then left alone here.
        if (auto* view = frame ? qobject_cast<TfrmView*>(frame->widget()) : nullptr) {
            view->activated();
        }
    });

    setMasterStatus("Ready", false);
    // Called directly so that "Ready" is in the status line at once. setMasterStatus alone would
    // only queue the update until the event loop runs.
    statusTimerTimer();
    setWindowTitle(mainCaption());
    setAcceptDrops(true);
}

// The order of deletion is done by hand. Left to Qt, the views would be deleted with the other
// child widgets in the base class destructor, which runs after the members, and so the cache, are
// gone.
TfrmMain::~TfrmMain() {
    activeViewTimer_->stop();
    // Views hold roots of the data cache: they go first, last to first, then the cache. Closed
    // views whose deletion is still pending count too (the area no longer lists them).
    const QList<TfrmView*> all = mdiArea_->findChildren<TfrmView*>();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        // Deleting the frame deletes the view inside it as its child. A view that has no frame is
        // deleted directly.
        QWidget* frame = (*it)->subWindow();
        delete (frame ? frame : static_cast<QWidget*>(*it));
    }
    cache_.reset();
}

// Creates an action and stores it under its id, where action() finds it for the menus, the toolbar
// and the state updates. An empty hint leaves Qt's own tool tip, made from the caption, and a
// negative image number means no icon.
QAction* TfrmMain::makeAction(TMainAction id, const QString& caption, const QString& hint, int image) {
    auto* action = new QAction(caption, this);
    const std::string_view name = mainActionName(id);
    // A string_view need not end in a zero byte, so its length is passed along.
    action->setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    actions_[static_cast<std::size_t>(id)] = action;
    if (!hint.isEmpty()) {
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
    if (image >= 0) {
        action->setIcon(imageIcon(image));
    }
    return action;
}

// Valid only after makeAction has run for this id. The callers here use the result without a null
// check, so every id they ask for needs its makeAction call in createActions.
QAction* TfrmMain::action(TMainAction id) const {
    return actions_[static_cast<std::size_t>(id)];
}

// Runs a command on the active view and then refreshes the toolbar straight away, so that buttons
// such as Go back follow at once and not at the next tick of activeViewTimer_. Without an active
// view nothing happens.
template <typename Command>
void TfrmMain::onActiveView(Command command) {
    if (TfrmView* view = getActiveView()) {
        command(*view);
        updateToolbar(view);
    }
}

void TfrmMain::createActions() {
    QAction* newView = makeAction(TMainAction::showStartWindow, "&New", "New view", imageWindowAdd);
    newView->setShortcut(QKeySequence("Ctrl+N"));
    connect(newView, &QAction::triggered, startWindow_, &QWidget::show);

    connect(makeAction(TMainAction::goBack, "Go back", "Go back (Backspace)", imageGoBack),
            &QAction::triggered, this,
            [this] { onActiveView([](TfrmView& view) { view.core().goBack(); }); });
    connect(makeAction(TMainAction::goForward, "Go forward", "Go forward (Shift+Backspace)", imageGoForward),
            &QAction::triggered, this,
            [this] { onActiveView([](TfrmView& view) { view.core().goForward(); }); });
    connect(
        makeAction(TMainAction::zoomOut, "Go to upper level", "Go to upper level (Ctrl+Up)", imageFolderUp),
        &QAction::triggered, this, [this] { onActiveView([](TfrmView& view) { view.core().goParent(); }); });
    connect(makeAction(TMainAction::goHome, "Go to home", "Go to home (Ctrl+Home)", imageHome),
            &QAction::triggered, this,
            [this] { onActiveView([](TfrmView& view) { view.core().goRoot(); }); });
    connect(makeAction(TMainAction::refresh, "Refresh current view", "Refresh current view", imageRefresh),
            &QAction::triggered, this, [this] {
                // One action both starts and stops the scan, depending on what the view is doing
                // at the moment of the click. applyToolbarState changes the icon, tool tip and
                // enabled state to match.
                onActiveView([](TfrmView& view) {
                    view.core().isMasterScanning() ? view.core().stopMasterScan()
                                                   : view.core().startMasterScan();
                });
            });
    connect(makeAction(TMainAction::focusRefresh, "Refresh zoomed view", "Refresh zoomed view",
                       imageFocusRefresh),
            &QAction::triggered, this, [this] {
                onActiveView([](TfrmView& view) {
                    view.core().isZoomScanning() ? view.core().stopZoomScan() : view.core().startZoomScan();
                });
            });
    connect(makeAction(TMainAction::lessDetail, "Less detail", "Less detail (Ctrl '-')", imageLessDetail),
            &QAction::triggered, this,
            [this] { onActiveView([](TfrmView& view) { view.core().lessDetail(); }); });
    connect(makeAction(TMainAction::moreDetail, "More detail", "More detail (Ctrl '+')", imageMoreDetail),
            &QAction::triggered, this,
            [this] { onActiveView([](TfrmView& view) { view.core().moreDetail(); }); });

    // The check buttons' hints are the buttons' own: the menu shows none of them.
    QAction* style = makeAction(TMainAction::showFileGroups, "S&tyle", "Use File Classes style (Ctrl+T)",
                                imageFileClasses);
    style->setCheckable(true);
    // `down` is the state after the click, since Qt toggles a checkable action before it emits
    // triggered. The setChecked calls in applyToolbarState do not emit triggered, so bringing the
    // button in line with the view never runs this command again.
    connect(style, &QAction::triggered, this, [this](bool down) {
        onActiveView([down](TfrmView& view) { view.core().setFileClassesStyle(down); });
    });
    QAction* freeSpace =
        makeAction(TMainAction::showFreeSpace, "Show free space", "Show free space (Ctrl+F)", imageFreeSpace);
    freeSpace->setCheckable(true);
    connect(freeSpace, &QAction::triggered, this, [this](bool down) {
        onActiveView([down](TfrmView& view) { view.core().setShowFreeSpace(down); });
    });
    QAction* unknownSpace = makeAction(TMainAction::showUnknownSpace, "Show unknown space",
                                       "Show unknown (not yet scanned) space (Ctrl+U)", imageUnknownSpace);
    unknownSpace->setCheckable(true);
    connect(unknownSpace, &QAction::triggered, this, [this](bool down) {
        onActiveView([down](TfrmView& view) { view.core().setShowUnknownSpace(down); });
    });

    // The action exists even when no address is configured; createMenus and applySettingsToViews
    // then hide it, and openWebPage ignores an empty address.
    connect(makeAction(TMainAction::donate, "Support this &project!", "Support this project, please donate!",
                       imageDonate),
            &QAction::triggered, this, [this] { openWebPage(getConfig()->donationPage); });
    connect(makeAction(TMainAction::checkForUpdate, "Check for up&date", ""), &QAction::triggered, this,
            [this] { openWebPage(getConfig()->downloadPage); });
    connect(makeAction(TMainAction::exportView, "&Export to file", "Export current view focus to file"),
            &QAction::triggered, this, [this] {
                if (TfrmView* view = getActiveView()) {
                    exportDialog_->openFor(*view);
                }
            });
    connect(makeAction(TMainAction::openScan, "&Open scan...", "Open a saved scan (ncdu JSON export)"),
            &QAction::triggered, this, [this] {
                // An empty name means that the dialog was cancelled.
                if (const std::string file = chooseScanFile(false); !file.empty()) {
                    openSavedScan(file);
                }
            });
    connect(
        makeAction(TMainAction::saveScan, "&Save scan...", "Save the current view's scan (ncdu JSON export)"),
        &QAction::triggered, this, [this] {
            // Asked before the dialog opens, so that nobody picks a file name when there is no
            // view to save.
            if (!getActiveView()) {
                return;
            }
            if (const std::string file = chooseScanFile(true); !file.empty()) {
                saveActiveScan(file);
            }
        });
    // The file dialogs sit behind this member, which the open, save and compare commands call when
    // they are triggered. It can therefore be assigned after the commands above are connected, and
    // replaced without touching them. It returns an empty string on cancel.
    chooseScanFile = [this](bool save) {
        const QString filter = "ncdu JSON export (*.json *.json.gz *.gz);;All files (*)";
        const QString file = save ? QFileDialog::getSaveFileName(this, "Save scan", QString(), filter)
                                  : QFileDialog::getOpenFileName(this, "Open scan", QString(), filter);
        return file.toStdString();
    };
    QAction* exit = makeAction(TMainAction::exit, "E&xit", "");
    exit->setShortcut(QKeySequence("Ctrl+Q"));
    // Goes through close(), and so through closeEvent, where the views can still refuse and the
    // window places are stored.
    connect(exit, &QAction::triggered, this, &TfrmMain::close);
    connect(makeAction(TMainAction::about, "&About", ""), &QAction::triggered, this, [this] {
        TfrmAbout about(this);
        about.exec();
    });
    connect(makeAction(TMainAction::configure, "&Configure", ""), &QAction::triggered, configDialog_,
            &QDialog::exec);
    connect(makeAction(TMainAction::commandLineHelp, "Co&mmand line help", ""), &QAction::triggered, this,
            &TfrmMain::showCommandLineHelp);
    connect(makeAction(TMainAction::taggingHelp, "Ta&gging help", ""), &QAction::triggered, this,
            [this] { openHelpWindow(kTaggingHelpCaption, taggingHelpText()); });
    connect(makeAction(TMainAction::filteringHelp, "&Filtering help", ""), &QAction::triggered, this,
            [this] { openHelpWindow(kFilteringHelpCaption, filteringHelpText()); });
    connect(makeAction(TMainAction::userManual, "&User manual", "Open the user manual"), &QAction::triggered,
            this, &TfrmMain::openUserManual);
    QAction* treeList = makeAction(TMainAction::showTreeList, "T&ree list",
                                   "Show the tree list beside the map (F9)", imageTreeList);
    treeList->setCheckable(true);
    // Setting the tick here does not emit triggered, so the stored setting is shown without
    // running setTreeListShown and without saving the configuration again.
    treeList->setChecked(getConfig()->treeListShown);
    treeList->setShortcut(QKeySequence(Qt::Key_F9));
    // Connected to triggered, not toggled: setTreeListShown sets the tick itself, and with toggled
    // a call from elsewhere would run it a second time.
    connect(treeList, &QAction::triggered, this, &TfrmMain::setTreeListShown);
    QAction* types = makeAction(TMainAction::showTypes, "T&ypes",
                                "Show the file types and their colours beside the map (F11)", imageFileTypes);
    types->setCheckable(true);
    types->setChecked(getConfig()->typesShown);
    types->setShortcut(QKeySequence(Qt::Key_F11));
    connect(types, &QAction::triggered, this, &TfrmMain::setTypesShown);
    QAction* largest = makeAction(TMainAction::showLargestFiles, "L&argest files",
                                  "Show the largest files beside the map (F12)", imageLargestFiles);
    largest->setCheckable(true);
    largest->setChecked(getConfig()->largestFilesShown);
    largest->setShortcut(QKeySequence(Qt::Key_F12));
    connect(largest, &QAction::triggered, this, &TfrmMain::setLargestFilesShown);
    connect(makeAction(TMainAction::showLogConsole, "Show Log C&onsole", ""), &QAction::triggered, this,
            [this] {
                // The one console window is shown and reused. raise() brings it to the front when
                // it is already open behind others.
                console_->show();
                console_->raise();
            });

    connect(makeAction(TMainAction::tileHorizontally, "Tile &Horizontally", "Tile Horizontal"),
            &QAction::triggered, this, &TfrmMain::tileHorizontally);
    connect(makeAction(TMainAction::tileVertically, "&Tile Vertically", "Tile Vertical"), &QAction::triggered,
            this, &TfrmMain::tileVertically);
    connect(makeAction(TMainAction::cascade, "&Cascade", "Cascade"), &QAction::triggered, mdiArea_,
            &QMdiArea::cascadeSubWindows);
    connect(makeAction(TMainAction::minimizeAll, "&Minimize All", "Minimize All"), &QAction::triggered, this,
            [this] {
                // Covers all the frames in the area, not just those that views() returns.
                for (QMdiSubWindow* frame : mdiArea_->subWindowList()) {
                    frame->showMinimized();
                }
            });
    QAction* closeView = makeAction(TMainAction::closeView, "C&lose", "Close");
    closeView->setShortcut(QKeySequence("Ctrl+W"));
    connect(closeView, &QAction::triggered, mdiArea_, &QMdiArea::closeActiveSubWindow);
}

void TfrmMain::createMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction(action(TMainAction::showStartWindow));
    file->addAction(action(TMainAction::openScan));
    file->addAction(action(TMainAction::saveScan));
    file->addSeparator();
    file->addAction(action(TMainAction::exportView));
    // The compare command has no TMainAction id and so no place in actions_. It is created here,
    // and applyToolbarState does not enable or disable it; its handler checks for an active view
    // itself.
    file->addAction(makeCompareAction());
    file->addSeparator();
    file->addAction(action(TMainAction::exit));
    QMenu* edit = menuBar()->addMenu("&Edit");
    edit->addAction(action(TMainAction::configure));
    mnuWindows_ = menuBar()->addMenu("&Windows");
    mnuWindows_->setObjectName("mnuWindows");
    mnuWindows_->addAction(action(TMainAction::showLogConsole));
    mnuWindows_->addAction(action(TMainAction::showTreeList));
    mnuWindows_->addAction(action(TMainAction::showTypes));
    mnuWindows_->addAction(action(TMainAction::showLargestFiles));
    mnuWindows_->addSeparator();
    for (const TMainAction id : {TMainAction::tileHorizontally, TMainAction::tileVertically,
                                 TMainAction::cascade, TMainAction::minimizeAll, TMainAction::closeView}) {
        mnuWindows_->addAction(action(id));
    }
    // The entries of the open views follow this separator, since addViewMenuItem appends to the
    // end of the menu. A fixed command added to this menu belongs above it.
    mnuWindowsSeparator_ = mnuWindows_->addSeparator();
    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction(action(TMainAction::userManual));
    help->addSeparator();
    help->addAction(action(TMainAction::filteringHelp));
    help->addAction(action(TMainAction::taggingHelp));
    help->addAction(action(TMainAction::commandLineHelp));
    help->addSeparator();
    help->addAction(action(TMainAction::checkForUpdate));
    help->addAction(action(TMainAction::donate));
    help->addAction(action(TMainAction::about));
    // F10 opens the menu bar at its first menu, as the desktops' own programs do.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setObjectName("menuKey");
    connect(menuKey, &QShortcut::activated, this, [this] {
        // first() must not be called on an empty list.
        if (!menuBar()->actions().isEmpty()) {
            menuBar()->setActiveAction(menuBar()->actions().first());
        }
    });
    // Pages without an address have nothing to open.
    action(TMainAction::checkForUpdate)->setVisible(!getConfig()->downloadPage.empty());
    // applySettingsToViews repeats both visibility rules, because the addresses can change while
    // the program runs. A change to the rule is needed in both places.
    action(TMainAction::donate)->setVisible(!getConfig()->donationPage.empty());
}

void TfrmMain::createToolBar() {
    toolBar_ = addToolBar("ToolBar1");
    toolBar_->setObjectName("ToolBar1");
    toolBar_->setIconSize(QSize(32, 32));
    toolBar_->setMovable(false);
    // The button widget exists only once the action has been added to the toolbar, so the two
    // calls must stay in this order. The name goes to the button; the action keeps the one
    // makeAction gave it.
    const auto add = [this](TMainAction id, const char* buttonName) {
        toolBar_->addAction(action(id));
        toolBar_->widgetForAction(action(id))->setObjectName(buttonName);
    };
    add(TMainAction::showStartWindow, "btnNew");
    toolBar_->addSeparator();
    add(TMainAction::goBack, "btnGoBackward");
    add(TMainAction::goForward, "btnGoForward");
    add(TMainAction::zoomOut, "btnZoomOut");
    add(TMainAction::goHome, "btnGoHome");
    toolBar_->addSeparator();
    add(TMainAction::refresh, "btnRefresh");
    add(TMainAction::focusRefresh, "btnFocusRefresh");
    toolBar_->addSeparator();
    add(TMainAction::lessDetail, "btnMoreDetail");
    add(TMainAction::moreDetail, "btnLessDetail");
    toolBar_->addSeparator();
    add(TMainAction::showFileGroups, "btnShowFileGroups");
    add(TMainAction::showFreeSpace, "btnShowFreeSpace");
    add(TMainAction::showUnknownSpace, "btnShowUnknownSpace");
    add(TMainAction::showTreeList, "btnShowTreeList");
    add(TMainAction::showTypes, "btnShowTypes");
    add(TMainAction::showLargestFiles, "btnShowLargestFiles");
    toolBar_->addSeparator();
    add(TMainAction::donate, "btnDonate");
}

// --- Views

QAction* TfrmMain::makeCompareAction() {
    // Belongs to the window through its parent. Unlike the actions from makeAction it is not
    // stored, so the caller must put the returned pointer into a menu.
    auto* compare = new QAction("&Compare with saved scan...", this);
    compare->setObjectName("actCompareScan");
    const QString hint = "Show what changed since a saved scan: new, grown, shrunk and deleted elements";
    compare->setToolTip(hint);
    compare->setStatusTip(hint);
    connect(compare, &QAction::triggered, this, [this] {
        if (TfrmView* view = getActiveView()) {
            if (const std::string file = chooseScanFile(false); !file.empty()) {
                view->core().compareWithSavedScan(file);
            }
        }
    });
    return compare;
}

// Opens the view without checking the path. openDroppedPaths checks a folder before it calls this;
// for others a path that cannot be opened ends up in viewClosed, which may bring back the start
// window.
void TfrmMain::openView(const std::string& path, const std::string& caption, const std::string& filterText) {
    showViewFrame(new TfrmView(*this, path, caption, filterText, *cache_));
}

// The scan is loaded into the shared cache before any view is created, so a file that cannot be
// read gives a message and false but leaves no empty view behind.
bool TfrmMain::openSavedScan(const std::string& file, const std::string& filterText) {
    setCursor(Qt::WaitCursor);
    TSavedScan scan = loadSavedScan(*cache_, file);
    // The wait cursor goes before the message box can appear, so it is gone on the failing path as
    // well.
    unsetCursor();
    if (!scan.error.empty()) {
        showMessageBox("Open scan", "Cannot open " + file + ":\n" + scan.error, TMessageIcon::error);
        return false;
    }
    auto* view = new TfrmView(*this, file, "", filterText, *cache_);
    // The loaded scan must be in the view before showViewFrame, which starts the surveying. After
    // the move `scan` must not be used any more.
    view->setSavedScan(std::move(scan));
    showViewFrame(view);
    return true;
}

// Saves the scan of the view that is active now, not of the one that was active when the command
// was chosen. Returns true only when the data was written and committed; a failure to open, write
// or commit is reported in a message box, while a missing view just gives false.
bool TfrmMain::saveActiveScan(const std::string& file) {
    TfrmView* view = getActiveView();
    if (!view) {
        return false;
    }
    // Written beside the file and put in its place when complete: a failed or killed save
    // leaves an existing file as it was.
    platform::TReplacingFile output;
    // open returns 0 on success and otherwise an error number that strerror can turn into text.
    if (const int code = output.open(file); code != 0) {
        showMessageBox("Save scan", "Cannot write " + file + ": " + std::strerror(code), TMessageIcon::error);
        return false;
    }
    setCursor(Qt::WaitCursor);
    // The name alone decides on compression, and the case counts: for "scan.json.gz" (12
    // characters) the 3 from position 9 are ".gz", so it is compressed, while "scan.json.GZ" is
    // written plain. The length test keeps the subtraction from wrapping round for short names.
    const bool gzip = file.size() > 3 && file.compare(file.size() - 3, 3, ".gz") == 0;
    std::string failure = view->core().saveScan(output.fd(), gzip);
    // Commit only follows a complete write. Its own error goes into the same text, so one message
    // below serves both failures. Without the commit the new content does not take the old file's
    // place.
    if (failure.empty()) {
        if (const int code = output.commit(); code != 0) {
            failure = std::strerror(code);
        }
    }
    unsetCursor();
    if (!failure.empty()) {
        // The ending depends on how the output was written: when it went straight into the file
        // itself, the old content is already gone and the message must say so.
        showMessageBox("Save scan",
                       "Writing " + file + " failed (" + failure + "); " +
                           (output.inPlace() ? "the file is incomplete" : "the file was left as it was"),
                       TMessageIcon::error);
        return false;
    }
    return true;
}

// The common last step for new views. The area takes the view into a frame that belongs to it, so
// the caller must not delete the view. Anything the surveying depends on, such as a saved scan,
// has to be set before this call.
void TfrmMain::showViewFrame(TfrmView* view) {
    QMdiSubWindow* frame = mdiArea_->addSubWindow(view);
    // Closing the frame deletes it together with its view. Pointers to views must therefore not be
    // kept across a close.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    // The frame's system menu claims Ctrl+W for its own Close as well, which makes the key
    // ambiguous (and then nothing happens): the Windows menu's Close is the key's one owner.
    if (QMenu* systemMenu = frame->systemMenu()) {
        for (QAction* command : systemMenu->actions()) {
            command->setShortcuts({});
        }
    }
    // Started before the frame shows: its first frame and title show the scan, not "Ready".
    view->startSurveying();
    // Read after startSurveying, so that the frame takes over the title the view has by then.
    frame->setWindowTitle(view->windowTitle());
    // The new view is already in the area and counts here. So more than one means that others are
    // open, and all are tiled side by side; a single view fills the whole area.
    if (views().size() > 1) {
        frame->show();
        tileVertically();
    } else {
        frame->showMaximized();
    }
    mdiArea_->setActiveSubWindow(frame);
}

// Uses currentSubWindow and not activeSubWindow, because the latter is null while another program
// has the focus. The toolbar timer would then lose its view although it is still on the screen.
TfrmView* TfrmMain::getActiveView() const {
    QMdiSubWindow* frame = mdiArea_->currentSubWindow();
    return frame ? qobject_cast<TfrmView*>(frame->widget()) : nullptr;
}

// Returns the views in the order they were opened, leaving out those that are closing. The result
// is a separate list, so callers can go through it while frames come and go, but the pointers in
// it are borrowed.
std::vector<TfrmView*> TfrmMain::views() const {
    std::vector<TfrmView*> result;
    for (QMdiSubWindow* frame : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
        if (auto* view = qobject_cast<TfrmView*>(frame->widget()); view && !view->core().isClosing()) {
            result.push_back(view);
        }
    }
    return result;
}

void TfrmMain::tileVertically() {
    tile(true);
}

void TfrmMain::tileHorizontally() {
    tile(false);
}

void TfrmMain::tile(bool sideBySide) {
    // Uses all the frames of the area in the order they were created, so tiling again keeps each
    // view in its place. With no frames the loop does not run and the division by count is never
    // reached.
    const QList<QMdiSubWindow*> frames = mdiArea_->subWindowList(QMdiArea::CreationOrder);
    const QSize area = mdiArea_->viewport()->size();
    const int count = static_cast<int>(frames.size());
    const int length = sideBySide ? area.width() : area.height();
    for (int i = 0; i < count; ++i) {
        // A maximised or minimised frame must return to its normal state before it can take its
        // share of the area.
        frames[i]->showNormal();
        // Both edges are computed from the whole length, so rounding leaves no gap and no overlap.
        // With a length of 1000 and 3 frames the edges are 0, 333, 666 and 1000, and the last
        // frame gets the spare pixel.
        const int from = length * i / count;
        const int to = length * (i + 1) / count;
        frames[i]->setGeometry(sideBySide ? QRect(from, 0, to - from, area.height())
                                          : QRect(0, from, area.width(), to - from));
    }
}

// A null view is allowed and gives the state for a window without a view.
void TfrmMain::updateToolbar(TfrmView* view) {
    applyToolbarState(toolbarStateFor(view ? &view->core() : nullptr));
}

// The menus and the toolbar share the same actions, so each change here shows in both. Only the
// actions named here are touched; commands such as New or Configure stay as they are.
void TfrmMain::applyToolbarState(const TToolbarState& state) {
    for (const TMainAction id :
         {TMainAction::exportView, TMainAction::saveScan, TMainAction::goHome, TMainAction::zoomOut,
          TMainAction::lessDetail, TMainAction::moreDetail, TMainAction::showFileGroups,
          TMainAction::showFreeSpace, TMainAction::showUnknownSpace}) {
        action(id)->setEnabled(state.hasView);
    }
    QAction* refresh = action(TMainAction::refresh);
    refresh->setEnabled(state.refreshEnabled);
    refresh->setIcon(imageIcon(state.refreshImage));
    refresh->setToolTip(fromUtf8(state.refreshHint));
    QAction* focusRefresh = action(TMainAction::focusRefresh);
    focusRefresh->setEnabled(state.focusRefreshEnabled);
    focusRefresh->setIcon(imageIcon(state.focusRefreshImage));
    focusRefresh->setToolTip(fromUtf8(state.focusRefreshHint));
    action(TMainAction::goBack)->setEnabled(state.backEnabled);
    action(TMainAction::goForward)->setEnabled(state.forwardEnabled);
    // The ticks follow the active view, because each view has its own settings for these three.
    // Switching to another view therefore can change them without a click.
    action(TMainAction::showFileGroups)->setChecked(state.fileClassesDown);
    action(TMainAction::showFreeSpace)->setChecked(state.freeSpaceDown);
    action(TMainAction::showUnknownSpace)->setChecked(state.unknownSpaceDown);
}

// Passes the changed configuration on to every view that is not closing. It then brings in line
// what the main window itself takes from the configuration: the address in the title and the two
// commands that need a page.
void TfrmMain::applySettingsToViews() {
    const std::vector<TfrmView*> all = views();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        (*it)->applySettings();
    }
    setWindowTitle(mainCaption());
    action(TMainAction::checkForUpdate)->setVisible(!getConfig()->downloadPage.empty());
    action(TMainAction::donate)->setVisible(!getConfig()->donationPage.empty());
}

// False when no view is open, as any_of is for an empty list.
bool TfrmMain::isAnyViewFiltering() const {
    const std::vector<TfrmView*> all = views();
    return std::any_of(all.begin(), all.end(), [](TfrmView* view) { return view->core().isFiltering(); });
}

// Runs over all open views; reapplyFilterIfTagged leaves the decision whether there is anything to
// do to each view.
void TfrmMain::reapplyTagFilters() {
    const std::vector<TfrmView*> all = views();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        (*it)->core().reapplyFilterIfTagged();
    }
}

// Each path is judged by itself: one that fails the folder check is skipped and the rest still
// open. The path also serves as the caption, and no filter is set.
void TfrmMain::openDroppedPaths(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (validateFolderPath(path)) {
            openView(path, path, "");
        }
    }
}

void TfrmMain::startTimerTimer() {
    startTimer_->stop();
    // The scans open in the order they were requested. Since showViewFrame makes each new view the
    // active one, the last that opens ends up in front.
    for (const TRequestedScan& scan : requestedScans_) {
        if (scan.savedScan) {
            openSavedScan(scan.path, scan.filterText());
        } else {
            openView(scan.path, scan.path, scan.filterText());
        }
    }
    // The start window appears only when nothing was requested; otherwise the requested views take
    // its place.
    startWindow_->setVisible(requestedScans_.empty());
}

// --- Status

void TfrmMain::setMasterStatus(const std::string& text, bool adsScan) {
    // Any thread: the text is stored under a lock; the status bar is only touched by the
    // user-interface thread, which is asked once per batch of changes.
    if (masterStatus_.set(text, adsScan)) {
        // The queued connection runs statusTimerTimer in this window's own thread, whichever
        // thread made the call. A direct call would touch the label from the wrong thread.
        QMetaObject::invokeMethod(this, &TfrmMain::statusTimerTimer, Qt::QueuedConnection);
    }
}

void TfrmMain::statusTimerTimer() {
    // Without a waiting text the label keeps what it shows, so an extra call does no harm. The
    // constructor's direct call relies on this: the call queued before it still arrives later.
    if (const std::optional<std::string> text = masterStatus_.take()) {
        status_->setText(fromUtf8(*text));
        // Paints at once instead of at the next turn of the event loop, so the text is visible
        // even when this thread is busy right afterwards.
        status_->repaint();
    }
}

// Gives the text that is on show, which can lag behind the last setMasterStatus until the queued
// update has run.
QString TfrmMain::statusText() const {
    return status_->text();
}

void TfrmMain::viewActivated(TfrmView* view) {
    // Views also report here when their work ends or their focus changes; while another view
    // is the active one, the toolbar and the tick in the Windows menu stay with that one.
    if (const TfrmView* active = getActiveView(); active && active != view) {
        return;
    }
    updateToolbar(view);
    // Exactly one entry can stay ticked: that of the given view. The others are cleared in the
    // same pass.
    for (QAction* item : viewMenuItems_) {
        item->setChecked(item == view->actViewMenuItem());
    }
}

void TfrmMain::viewClosed(TfrmView* view) {
    // Shows the state without a view at first. If another view becomes active, its activation or
    // the next tick of activeViewTimer_ fills the toolbar again.
    updateToolbar(nullptr);
    // A view that never opened its root (a bad path) and was the last one: the start window
    // again, rather than an empty window with no hint what to do.
    if (!closingDown_ && !view->core().rootRecord() && views().empty()) {
        // While the program is closing, closingDown_ keeps this window from popping up. The test
        // for the last view relies on views() leaving out views that are closing.
        startWindow_->show();
    }
}

void TfrmMain::treeListResized(int width) {
    // A published configuration is not changed in place, since other code may hold the same
    // object. This method copies it, changes the copy and publishes that, as do the other setters
    // below.
    const TConfigPtr current = getConfig();
    if (current->treeListWidth == width) {
        return;
    }
    // Kept for the next views and written with the window's place when the program ends.
    auto changed = std::make_shared<TConfig>(*current);
    changed->treeListWidth = width;
    publishConfig(changed);
}

void TfrmMain::summaryPanelsResized(int width) {
    const TConfigPtr current = getConfig();
    // An unchanged width publishes nothing, so repeated reports of the same width cost no copy.
    if (current->summaryPanelsWidth == width) {
        return;
    }
    auto changed = std::make_shared<TConfig>(*current);
    changed->summaryPanelsWidth = width;
    publishConfig(changed);
}

void TfrmMain::setTypesShown(bool shown) {
    // The tick is set here too, for callers other than the menu command. On a click it already has
    // this value and the call changes nothing.
    action(TMainAction::showTypes)->setChecked(shown);
    const TConfigPtr current = getConfig();
    for (TfrmView* view : views()) {
        // The view takes both panel settings in one call, so the one that is not changing is
        // passed on from the configuration. Otherwise the largest files would vanish or appear
        // along with the types.
        view->setSummaryPanelsShown(shown, current->largestFilesShown);
    }
    // The views are updated in any case, but the file is written only when the setting really
    // differs. Unlike the widths, this setting is saved at once and not at the end of the program.
    if (current->typesShown != shown) {
        auto changed = std::make_shared<TConfig>(*current);
        changed->typesShown = shown;
        publishConfig(changed);
        saveConfig();
    }
}

void TfrmMain::setLargestFilesShown(bool shown) {
    action(TMainAction::showLargestFiles)->setChecked(shown);
    const TConfigPtr current = getConfig();
    for (TfrmView* view : views()) {
        // The counterpart of setTypesShown: here the types setting is the one passed on unchanged.
        view->setSummaryPanelsShown(current->typesShown, shown);
    }
    if (current->largestFilesShown != shown) {
        auto changed = std::make_shared<TConfig>(*current);
        changed->largestFilesShown = shown;
        publishConfig(changed);
        saveConfig();
    }
}

// Applies to all open views and is stored for the next start, where createActions reads it back
// for the tick.
void TfrmMain::setTreeListShown(bool shown) {
    action(TMainAction::showTreeList)->setChecked(shown);
    for (TfrmView* view : views()) {
        view->setTreeListShown(shown);
    }
    const TConfigPtr current = getConfig();
    if (current->treeListShown != shown) {
        auto changed = std::make_shared<TConfig>(*current);
        changed->treeListShown = shown;
        publishConfig(changed);
        saveConfig();
    }
}

// The list is what viewActivated goes through to set the ticks, while the menu only shows the
// entry. Both must be kept in step, so entries are added and removed through this pair of methods.
void TfrmMain::addViewMenuItem(QAction* item) {
    viewMenuItems_.push_back(item);
    mnuWindows_->addAction(item);
}

// Must be called before the action is deleted. Qt would take a deleted action out of the menu by
// itself, but the list would keep its pointer and viewActivated would use it.
void TfrmMain::removeViewMenuItem(QAction* item) {
    std::erase(viewMenuItems_, item);
    mnuWindows_->removeAction(item);
}

// --- Help and pages

void TfrmMain::openHelpWindow(const char* caption, const std::string& text) {
    // Every call opens another window, which this main window owns as parent. The caption and text
    // are copied into Qt strings, so the caller's may go away afterwards.
    auto* window = new TfrmHelp(this, caption, fromUtf8(text));
    window->show();
    window->raise();
}

void TfrmMain::showCommandLineHelp() {
    // A window like the other help windows rather than a modal box: a box would open under
    // the always-on-top help windows and block the program. Tabs become blanks so that the
    // columns hold in the fixed-pitch font.
    auto* window = new TfrmHelp(this, kCommandLineHelpCaption, fromUtf8(expandTabs(helpText())));
    window->show();
    window->raise();
    window->activateWindow();
}

// Tries the places in order and returns the first that exists, or an empty string when neither
// does. The paths start from the folder of the program, not from the current folder: for a program
// in /usr/bin the first is /usr/share/doc/voluscope/manual.md after cleaning.
QString TfrmMain::userManualPath() {
    // Installed beside the program's share folder; in a build tree, the sources' copy.
    const QDir programFolder(QCoreApplication::applicationDirPath());
    for (const char* relative : {"../share/doc/voluscope/manual.md", "../docs/manual.md"}) {
        const QString path = programFolder.absoluteFilePath(relative);
        if (QFileInfo::exists(path)) {
            return QDir::cleanPath(path);
        }
    }
    return {};
}

void TfrmMain::openUserManual() {
    const QString path = userManualPath();
    // An empty path ends the test before openUrl is called. The message then says that the manual
    // is not installed; with a path it names the file that the desktop could not open.
    if (path.isEmpty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        showMessageBox("Error",
                       "The user manual could not be opened" + (path.isEmpty()
                                                                    ? std::string(": it is not installed")
                                                                    : ": " + path.toStdString()),
                       TMessageIcon::error);
    }
}

// Hands the address to the desktop's own browser. A failure to open it is not reported, unlike
// with the user manual.
void TfrmMain::openWebPage(const std::string& address) {
    if (!address.empty()) {
        QDesktopServices::openUrl(QUrl(fromUtf8(address)));
    }
}

// --- Events

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events come again, for instance when the window is hidden and shown once more. The flag
    // makes sure that the requested scans are opened a single time.
    if (!started_) {
        started_ = true;
        updateToolbar(nullptr);
        startTimer_->start();
    }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // Every view is asked, last to first; each says "Closing..." and agrees.
    closingDown_ = true;
    // A list of its own, so closing frames does not disturb the loop. The frames themselves stay
    // valid during it, because Qt deletes a closed one later, from the event loop.
    const QList<QMdiSubWindow*> frames = mdiArea_->subWindowList(QMdiArea::CreationOrder);
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (!(*it)->close()) {
            // A refusal keeps the program open, so the flag must go back; otherwise viewClosed
            // would never bring up the start window again. Views that had already agreed stay
            // closed.
            closingDown_ = false;
            event->ignore();
            return;
        }
    }
    console_->close();
    // Reached only when every view has agreed, so a refused close writes nothing.
    rememberPlaces();
    event->accept();
}

void TfrmMain::placeAtStart() {
    // Where the window stood when the program last ended (Qt moves a place on a screen that
    // is gone onto one that exists); else, at the first start, most of the screen.
    const std::string& stored = getConfig()->mainWindowGeometry;
    // The place is kept as base64 text because Qt delivers it as raw bytes. If restoreGeometry
    // rejects the content, the first-start placement below is used as if nothing were stored.
    if (!stored.empty() && restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(stored)))) {
        return;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the size from the constructor stays and the window system chooses the
    // place.
    if (!screen) {
        return;
    }
    // The frame is not known before the window manager frames the window: room for a usual
    // title bar and borders keeps the title bar on a small screen.
    constexpr int kFrameTop = 32;
    constexpr int kFrameSide = 4;
    const QRect area = screen->availableGeometry();
    const TPlacementRect place = firstStartPlacement({area.x(), area.y(), area.width(), area.height()},
                                                     width(), height(), kFrameTop, kFrameSide);
    setGeometry(place.left, place.top, place.width, place.height);
}

// Collects the places in a copy of the configuration and writes the file only if something
// differs, so a session that moved nothing leaves it alone.
void TfrmMain::rememberPlaces() {
    const TConfigPtr current = getConfig();
    auto changed = std::make_shared<TConfig>(*current);
    changed->mainWindowGeometry = saveGeometry().toBase64().toStdString();
    // A console that was never shown has no place of its own worth keeping, so the stored one from
    // an earlier session survives.
    if (console_->wasShown()) {
        changed->logConsoleGeometry = console_->saveGeometry().toBase64().toStdString();
    }
    // The places are compared with the current configuration, but the widths with those from the
    // start. If the tree list went from 200 to 260, the configuration already says 260 and the
    // copy does too; only savedTreeListWidth_ with its 200 reveals that there is something to
    // write.
    if (changed->mainWindowGeometry != current->mainWindowGeometry ||
        changed->logConsoleGeometry != current->logConsoleGeometry ||
        changed->treeListWidth != savedTreeListWidth_ ||
        changed->summaryPanelsWidth != savedSummaryPanelsWidth_) {
        publishConfig(changed);
        saveConfig();
    }
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    // Only asks whether there are any addresses at all; whether they are folders is decided after
    // the drop. Without this acceptance Qt would not deliver the drop.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void TfrmMain::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            // The file system's own bytes, whatever their encoding.
            const QByteArray path = QFile::encodeName(url.toLocalFile());
            // Built with the explicit length, so the bytes are taken over exactly as encodeName
            // gives them, without a conversion to UTF-8.
            paths.emplace_back(path.constData(), static_cast<size_t>(path.size()));
        } else {
            // Anything else by its address: the folder check says "Bad Path" for it.
            paths.push_back(url.toString().toStdString());
        }
    }
    event->acceptProposedAction();
    openDroppedPaths(paths);
}

} // namespace voluscope
