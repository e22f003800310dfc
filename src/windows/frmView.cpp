// The view window: widgets and timers wired to the view core.
#include "windows/frmView.h"

#include "cache/dataCache.h"
#include "config/config.h"
#include "model/fileSystemNode.h"
#include "treemap/fileTypes.h"
#include "treemap/treeMapNode.h"
#include "util/messageService.h"
#include "util/treeLock.h"
#include "view/cleanupCommand.h"
#include "view/pathBarFit.h"
#include "view/tooltipText.h"
#include "windows/cleanupRunner.h"
#include "windows/elementMenu.h"
#include "windows/paintBox32.h"
#include "windows/qtText.h"
#include "windows/summaryPanels.h"
#include "windows/tooltip.h"
#include "windows/treeListPanel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

namespace voluscope {

namespace {

constexpr int kScanningMessageTickMs = 100;

// The element menu of a saved scan's view, modal; Copy path is its one command.
bool showSavedScanMenu(QWidget* owner, const std::string& path, bool, const QPoint& screenPoint) {
    QMenu menu(owner);
    menu.setObjectName("elementMenu");
    TfrmView::fillSavedScanMenu(menu);
    if (!menu.exec(screenPoint)) {
        return false;
    }
    return runElementCommand(TElementCommand::copyPath, path);
}

} // namespace

TfrmView::TfrmView(TViewWindowOwner& owner, const std::string& path, const std::string& caption,
                   const std::string& filterText, TDataCache& cache, QWidget* parent)
    : QWidget(parent), owner_(owner),
      core_(std::make_unique<TViewCore>(path, caption, filterText, cache, *this)),
      label1_(new QLabel("   Filter ", this)), edtFilter_(new QLineEdit(this)),
      btnFilter_(new QPushButton("&Filter", this)), progress_(new QProgressBar(this)),
      lblProgress_(new QLabel(":::progress:::", this)), percentShown_(new QProgressBar(this)),
      pathBar_(new QWidget(this)), pnlGraph_(new TPaintBox32(core_->buffer(), this)),
      splitter_(new QSplitter(Qt::Horizontal, this)), treeList_(nullptr), summary_(nullptr),
      pnlClosing_(new QLabel("Closing...", this)), repaintTimer_(new QTimer(this)),
      scanningMessageTimer_(new QTimer(this)), animationTimer_(new QTimer(this)),
      tooltip_(new TTooltip(this)), tipTimer_(new QTimer(this)), actViewMenuItem_(new QAction(this)) {
    setObjectName("frmView");
    resize(584, 382);

    // The filter panel along the top: label, box, button, and the progress line at the right.
    auto* pnlFilter = new QWidget(this);
    pnlFilter->setObjectName("pnlFilter");
    pnlFilter->setFixedHeight(25);
    label1_->setObjectName("Label1");
    label1_->setFixedWidth(33 + 10);
    label1_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtFilter_->setObjectName("edtFilter");
    edtFilter_->setToolTip("Look at \"Help/Filtering help\" to learn how to filter");
    edtFilter_->setText(fromUtf8(filterText));
    btnFilter_->setObjectName("btnFilter");
    btnFilter_->setToolTip("Click here or type ENTER key to apply the filter");
    btnFilter_->setFixedWidth(49);
    btnFilter_->setEnabled(false);
    auto* pnlFilterHeaderRight = new QWidget(pnlFilter);
    pnlFilterHeaderRight->setObjectName("pnlFilterHeaderRight");
    pnlFilterHeaderRight->setFixedWidth(70);
    progress_->setObjectName("progress");
    progress_->setFixedSize(70, 10);
    progress_->setTextVisible(false);
    progress_->setRange(0, 100);
    progress_->setVisible(false);
    lblProgress_->setObjectName("lblProgress");
    lblProgress_->setFixedSize(70, 13);
    QFont smaller = lblProgress_->font();
    smaller.setPointSizeF(smaller.pointSizeF() * 9 / 11);
    lblProgress_->setFont(smaller);
    auto* progressLayout = new QVBoxLayout(pnlFilterHeaderRight);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(0);
    progressLayout->addWidget(progress_);
    progressLayout->addWidget(lblProgress_);
    auto* filterLayout = new QHBoxLayout(pnlFilter);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    filterLayout->setSpacing(2);
    filterLayout->addWidget(label1_);
    filterLayout->addWidget(edtFilter_, 1);
    filterLayout->addWidget(btnFilter_);
    filterLayout->addWidget(pnlFilterHeaderRight);

    percentShown_->setObjectName("percentShown");
    percentShown_->setOrientation(Qt::Vertical);
    percentShown_->setRange(0, 10000);
    percentShown_->setValue(0);
    percentShown_->setTextVisible(false);
    percentShown_->setFixedWidth(10);
    percentShown_->setToolTip("Shows the media space percentage covered by current view");

    // The tree list beside the map, its commands the view's own on the current row's element.
    TTreeListPanel::THooks listHooks;
    listHooks.elementMenu = [this](const QPoint& screenPoint) {
        disableTips();
        popupElementMenu(screenPoint);
        armTips();
        treeList_->setFocus(Qt::PopupFocusReason); // the menu took the keyboard focus away
    };
    listHooks.tag = [this](int key) { core_->tagSelection(key, owner_.isAnyViewFiltering()); };
    listHooks.clearTags = [this] {
        core_->clearTagsBelowFocus();
        owner_.reapplyTagFilters();
    };
    listHooks.goParent = [this] { triggerIfEnabled(TMainAction::zoomOut); };
    listHooks.zoomed = [this] { owner_.viewActivated(this); };
    treeList_ = new TTreeListPanel(*core_, std::move(listHooks), splitter_);
    treeList_->setPreferredWidth(getConfig()->treeListWidth);
    treeList_->setVisible(getConfig()->treeListShown);
    splitter_->setObjectName("splTree");
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(pnlGraph_);
    splitter_->addWidget(treeList_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    // The Types and Largest files panels, in a column of their own at the right.
    TSummaryPanels::THooks summaryHooks;
    summaryHooks.elementMenu = [this](const QPoint& screenPoint) {
        disableTips();
        popupElementMenu(screenPoint);
        armTips();
    };
    summaryHooks.filterToMasks = [this](const std::vector<std::string>& masks) {
        edtFilter_->setText(fromUtf8(filterWithMasks(core_->filterText(), masks)));
        applyFilter();
    };
    summary_ = new TSummaryPanels(*core_, std::move(summaryHooks), splitter_);
    summary_->setPreferredWidth(getConfig()->summaryPanelsWidth);
    splitter_->addWidget(summary_);
    splitter_->setStretchFactor(2, 0);
    summary_->setPanelsShown(getConfig()->typesShown, getConfig()->largestFilesShown);
    connect(splitter_, &QSplitter::splitterMoved, this, [this] {
        owner_.treeListResized(treeList_->width());
        if (!summary_->isHidden()) {
            owner_.summaryPanelsResized(summary_->width());
        }
    });

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(percentShown_);
    body->addWidget(splitter_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlFilter);
    layout->addWidget(pathBar_);
    layout->addLayout(body, 1);

    // The path bar: where the focus stands, each part a way back out. It never widens the
    // view: parts that do not fit are cut off at the right.
    pathBar_->setObjectName("pathBar");
    pathBar_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    pathBar_->setFixedHeight(22);
    auto* pathLayout = new QHBoxLayout(pathBar_);
    pathLayout->setContentsMargins(2, 0, 2, 0);
    pathLayout->setSpacing(0);

    pnlClosing_->setObjectName("pnlClosing");
    pnlClosing_->setAlignment(Qt::AlignCenter);
    pnlClosing_->setFixedSize(113, 25);
    pnlClosing_->setStyleSheet("background: white; color: black; border: 1px solid black;");
    pnlClosing_->hide();

    connect(edtFilter_, &QLineEdit::textEdited, this, [this] { btnFilter_->setEnabled(true); });
    connect(edtFilter_, &QLineEdit::returnPressed, this, &TfrmView::applyFilter);
    connect(btnFilter_, &QPushButton::clicked, this, &TfrmView::applyFilter);
    connect(pnlGraph_, &TPaintBox32::resized, this, &TfrmView::drawingAreaResized);
    // The view sees keys before its controls, and the pointer over the treemap.
    pnlGraph_->installEventFilter(this);
    edtFilter_->installEventFilter(this);
    setFocusProxy(pnlGraph_);
    pnlGraph_->setFocusPolicy(Qt::StrongFocus);
    // Tab goes between the filter box and the map; the button answers Enter in the box.
    btnFilter_->setFocusPolicy(Qt::ClickFocus);
    setTabOrder(edtFilter_, pnlGraph_);
    runMenu = [this](QWidget* owner, const std::string& path, bool mayTrash, const QPoint& at) {
        const TCleanupMenu cleanup{
            offeredCleanupActions(getConfig()->cleanupActions, menuElement_.folder,
                                  menuElement_.location.names.empty()),
            [this](const TCleanupAction& action) { return startCleanupAction(action); }};
        return showContextMenu(owner, path, mayTrash, at, &menuElement_, &cleanup);
    };
    runSavedMenu = showSavedScanMenu;
    tipTimer_->setObjectName("tipTimer");
    connect(tipTimer_, &QTimer::timeout, this, &TfrmView::tipTimerTimer);
    armTips();

    repaintTimer_->setObjectName("repaintTimer");
    connect(repaintTimer_, &QTimer::timeout, this, &TfrmView::repaintTimerTimer);
    scanningMessageTimer_->setObjectName("scanningMessageTimer");
    scanningMessageTimer_->setInterval(kScanningMessageTickMs);
    connect(scanningMessageTimer_, &QTimer::timeout, this, [this] { core_->scanningMessageTick(); });
    animationTimer_->setObjectName("animationTimer");
    connect(animationTimer_, &QTimer::timeout, this, &TfrmView::animationTimerTimer);

    actViewMenuItem_->setObjectName("actViewMenuItem");
    actViewMenuItem_->setText(fromUtf8(core_->displayName()));
    actViewMenuItem_->setCheckable(true);
    connect(actViewMenuItem_, &QAction::triggered, this, [this] {
        if (QMdiSubWindow* frame = subWindow()) {
            if (frame->isMinimized()) {
                frame->showNormal();
            }
            frame->mdiArea() ? frame->mdiArea()->setActiveSubWindow(frame) : frame->setFocus();
        }
    });
    owner_.addViewMenuItem(actViewMenuItem_);

    applySettings();
    // Without a title until the survey starts: before it the core knows no scan and would
    // read "Ready". The holder starts it before the first show; else the event loop does.
    QTimer::singleShot(0, this, &TfrmView::actStartSurveying);
    repaintTimer_->start();
    scanningMessageTimer_->start();
}

TfrmView::~TfrmView() {
    repaintTimer_->stop();
    animationTimer_->stop();
    // The tree list reads the core (its colours, its lock): it goes before the core does.
    delete treeList_;
    treeList_ = nullptr;
    delete summary_; // stops its worker, which reads the core
    summary_ = nullptr;
    // The core stops the workers first: none may post to this window once it is gone.
    core_.reset();
    owner_.removeViewMenuItem(actViewMenuItem_);
}

void TfrmView::setSavedScan(TSavedScan scan) {
    savedScan_ = std::make_unique<TSavedScan>(std::move(scan));
}

void TfrmView::fillSavedScanMenu(QMenu& menu) {
    menu.addAction("Copy path")->setData(static_cast<int>(TElementCommand::copyPath));
}

QString TfrmView::displayName() const {
    return fromUtf8(core_->displayName());
}

QMdiSubWindow* TfrmView::subWindow() const {
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

void TfrmView::actStartSurveying() {
    if (surveyStarted_ || core_->isClosing()) {
        return;
    }
    surveyStarted_ = true;
    drawingAreaResized();
    setCursor(Qt::ArrowCursor);
    if (savedScan_) {
        core_->startSavedScan(std::move(*savedScan_));
        savedScan_.reset();
        // The Windows menu names the saved scan as its caption does, not by the file's path.
        actViewMenuItem_->setText(fromUtf8(core_->displayName()));
        btnFilter_->setEnabled(false);
    } else if (core_->startSurveying()) {
        btnFilter_->setEnabled(false);
    }
}

void TfrmView::applyFilter() {
    if (!core_->rootRecord()) {
        return;
    }
    core_->setFilterText(edtFilter_->text().toStdString());
    core_->applyFilterBox();
    btnFilter_->setEnabled(false);
    core_->refreshStatus();
    owner_.viewActivated(this);
}

void TfrmView::activated() {
    if (core_->root()) {
        core_->repaint(true);
    }
    // The keys go to the map unless the user already chose a control of this view.
    if (!isAncestorOf(QApplication::focusWidget())) {
        pnlGraph_->setFocus(Qt::ActiveWindowFocusReason);
    }
    owner_.viewActivated(this);
}

void TfrmView::applySettings() {
    core_->applySettings();
    repaintTimer_->setInterval(core_->repaintIntervalMs());
    rebuildCleanupShortcuts();
    summary_->settingsChanged();
}

void TfrmView::repaintTimerTimer() {
    updateDrawingAreaVisibility();
    const int32_t interval = core_->repaintTick();
    if (repaintTimer_->interval() != interval) {
        repaintTimer_->setInterval(interval);
    }
    if (treeList_ && !treeList_->isHidden() && !core_->isClosing()) {
        treeList_->tick();
    }
    if (summary_) {
        summary_->tick();
    }
}

void TfrmView::setSummaryPanelsShown(bool types, bool largestFiles) {
    summary_->setPanelsShown(types, largestFiles);
    placeTreeList();
}

void TfrmView::setTreeListShown(bool shown) {
    treeList_->setVisible(shown);
    placeTreeList();
    if (shown && !core_->isClosing()) {
        treeList_->tick();
    }
}

void TfrmView::drawingAreaResized() {
    pnlClosing_->move((width() - pnlClosing_->width()) / 2, (height() - pnlClosing_->height()) / 2);
    const QSize size = pnlGraph_->deviceSize();
    if (size.width() <= 0 || size.height() <= 0) {
        return;
    }
    core_->resizeBuffer(size.width(), size.height(), pnlGraph_->devicePixelRatioF());
    updateDrawingAreaVisibility();
    if (core_->root()) {
        core_->repaint(true);
    }
}

void TfrmView::animationTimerTimer() {
    if (!core_->zoomFrame()) {
        animationTimer_->stop();
        owner_.viewActivated(this);
    }
}

void TfrmView::updateDrawingAreaVisibility() {
    const QWidget* top = window();
    drawingAreaHidden_ = !pnlGraph_->isVisible() || pnlGraph_->visibleRegion().isEmpty() ||
                         (top && top->isMinimized()) || (subWindow() && subWindow()->isMinimized());
}

void TfrmView::closeWindow() {
    if (QMdiSubWindow* frame = subWindow()) {
        frame->close();
    } else {
        close();
    }
}

// --- Pointer

void TfrmView::updateHover(const QPoint& point, bool moveTooltip, bool repaint) {
    if (core_->status().focusPath.empty() || core_->isAnimating() || !window()->isActiveWindow()) {
        return;
    }
    const QPoint device = pnlGraph_->toDevicePixels(point);
    const bool changed = core_->updateHover(device.x(), device.y(), repaint);
    if (changed && !getConfig()->keepTooltip) {
        hideTip();
    }
    TTooltipLines lines;
    {
        const TReadGuard read(core_->dataCache());
        const TTreeMapNode* hovered = core_->hovered();
        if (!hovered) {
            return;
        }
        lines = tooltipLinesFor(*hovered, core_->focus(), core_->viewSettings());
    }
    tooltip_->setLines(lines, pnlGraph_->width() / 3);
    if (moveTooltip) {
        const TTooltipPlace place = placeTooltip(point.x(), point.y(), tooltip_->width(), tooltip_->height(),
                                                 pnlGraph_->width(), pnlGraph_->height());
        tooltip_->move(place.x + pnlGraph_->x(), place.y + pnlGraph_->y());
        tooltip_->raise();
        restartTip();
        if (repaint) {
            core_->paceRefresh(true);
        }
    }
}

void TfrmView::pnlGraphMouseMove(const QPoint& point) {
    pointerOverGraph_ = true;
    if (point == lastMouse_) {
        return;
    }
    lastMouse_ = point;
    updateHover(point, true, true);
}

void TfrmView::pnlGraphMouseDown(const QPoint& point, Qt::MouseButton button) {
    pnlGraph_->setFocus(Qt::MouseFocusReason);
    keyboardSelecting_ = false; // the pointer picks now; the frame goes back to the whole map
    updateFocusFrame();
    repaintTimer_->start(); // the next tick a full interval later
    if (core_->isAnimating()) {
        return;
    }
    const QPoint device = pnlGraph_->toDevicePixels(point);
    if (!core_->selectAt(device.x(), device.y())) {
        return;
    }
    if (button == Qt::RightButton) {
        disableTips();
        popupElementMenu(pnlGraph_->mapToGlobal(point));
        armTips();
    }
}

bool TfrmView::captureMenuElement(std::string& path, bool& mayTrash) {
    const TReadGuard read(core_->dataCache());
    const TTreeMapNode* selection = core_->selection();
    const TFileSystemNode* element = selection ? selection->getNode() : nullptr;
    if (!element || !element->isElement()) {
        return false; // free and unknown space have no menu
    }
    path = selection->getPath();
    mayTrash = selection != core_->root();
    if (!core_->isSavedScan()) {
        menuElement_ = captureShownElement(*element);
        menuElementSize_ = formatSizeText(element->getDiskSize());
    }
    return true;
}

std::vector<TCleanupAction> TfrmView::cleanupActionsForSelection() {
    std::string path;
    bool mayTrash = false;
    if (core_->isSavedScan() || !captureMenuElement(path, mayTrash)) {
        return {}; // nothing a saved scan shows is on this disk
    }
    return offeredCleanupActions(getConfig()->cleanupActions, menuElement_.folder, !mayTrash);
}

bool TfrmView::runCleanupActionOnSelection(const TCleanupAction& action) {
    std::string path;
    bool mayTrash = false;
    if (core_->isSavedScan() || !captureMenuElement(path, mayTrash)) {
        return false;
    }
    const std::vector<TCleanupAction> offered = {action};
    if (offeredCleanupActions(offered, menuElement_.folder, !mayTrash).empty()) {
        return false; // not for this kind of element
    }
    return startCleanupAction(action);
}

bool TfrmView::startCleanupAction(const TCleanupAction& action) {
    // The folder that holds the element; the root's own for the root.
    std::vector<std::string> folderNames = menuElement_.location.names;
    if (!folderNames.empty()) {
        folderNames.pop_back();
    }
    QPointer<TfrmView> view(this);
    const TActionRefresh refresh = action.refresh;
    // A failed command may have done part of its work: the folder is rescanned either way.
    return runCleanupAction(TCleanupRunner::of(window()), action, menuElement_, menuElementSize_,
                            [view, refresh, folderNames](bool) {
                                if (view && refresh == TActionRefresh::rescanFolder &&
                                    !view->core_->isClosing()) {
                                    view->core_->startFolderScan(folderNames);
                                }
                            });
}

void TfrmView::rebuildCleanupShortcuts() {
    for (QAction* shortcut : cleanupShortcuts_) {
        delete shortcut;
    }
    cleanupShortcuts_.clear();
    for (const TCleanupAction& action : getConfig()->cleanupActions) {
        if (!action.enabled || action.shortcut.empty() || !shortcutRefusal(action.shortcut).empty()) {
            continue;
        }
        auto* shortcut = new QAction(this);
        shortcut->setObjectName("cleanupShortcut");
        shortcut->setShortcut(
            QKeySequence::fromString(fromUtf8(action.shortcut), QKeySequence::PortableText));
        shortcut->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QAction::triggered, this, [this, action] {
            if (!core_->isAnimating()) {
                runCleanupActionOnSelection(action);
            }
        });
        addAction(shortcut);
        cleanupShortcuts_.push_back(shortcut);
    }
}

void TfrmView::popupElementMenu(const QPoint& screenPoint) {
    std::string path;
    bool mayTrash = false;
    if (!captureMenuElement(path, mayTrash)) {
        return;
    }
    // The main window takes no input while the menu and what it runs are open; the tree
    // lock is not held meanwhile (the menu runs an event loop of its own).
    QWidget* mainWindow = window();
    mainWindow->setEnabled(false);
    (core_->isSavedScan() ? runSavedMenu : runMenu)(mainWindow, path, mayTrash, screenPoint);
    mainWindow->setEnabled(true);
    mainWindow->activateWindow();
    // Disabling the window took the keyboard focus from the treemap: the tag keys need it back.
    pnlGraph_->setFocus(Qt::PopupFocusReason);
}

void TfrmView::pnlGraphDblClick() {
    // Qt sends press, release, double click, release: the double click stands in for the
    // second press, so it is the only press of the pair that does not select, and the
    // user's next press is a click of its own.
    if (!core_->isAnimating()) {
        core_->zoomSelection();
    }
}

// --- Tooltip timer

void TfrmView::armTips() {
    tipsAllowed_ = true;
    tipTimer_->stop();
    tipTimer_->setInterval(750);
    tooltip_->hide();
    tipPending_ = true;
}

void TfrmView::disableTips() {
    tipsAllowed_ = false;
    hideTip();
}

void TfrmView::restartTip() {
    tipTimer_->setInterval(750);
    if (tipsAllowed_) {
        tipTimer_->start();
    }
    tipPending_ = true;
}

void TfrmView::showTip() {
    tipTimer_->setInterval(5000);
    if (tipsAllowed_) {
        tipTimer_->start();
    }
    tooltip_->show();
    tooltip_->raise();
    tipPending_ = false;
}

void TfrmView::hideTip() {
    tipTimer_->setInterval(750);
    tipTimer_->stop();
    tooltip_->hide();
    tipPending_ = true;
}

void TfrmView::tipTimerTimer() {
    tipPending_ ? showTip() : hideTip();
}

// --- Keyboard

namespace {

TViewKey viewKeyOf(const QKeyEvent& event) {
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        return TViewKey::modifier;
    case Qt::Key_0:
        return keypad ? TViewKey::other : TViewKey::digit0;
    case Qt::Key_1:
        return keypad ? TViewKey::other : TViewKey::digit1;
    case Qt::Key_2:
        return keypad ? TViewKey::other : TViewKey::digit2;
    case Qt::Key_3:
        return keypad ? TViewKey::other : TViewKey::digit3;
    case Qt::Key_4:
        return keypad ? TViewKey::other : TViewKey::digit4;
    case Qt::Key_Minus:
        return TViewKey::minus;
    case Qt::Key_Plus:
    case Qt::Key_Equal: // the plus key of the main keyboard, unshifted
        return TViewKey::plus;
    case Qt::Key_N:
        return TViewKey::letterN;
    case Qt::Key_F:
        return TViewKey::letterF;
    case Qt::Key_U:
        return TViewKey::letterU;
    case Qt::Key_T:
        return TViewKey::letterT;
    case Qt::Key_Home:
        return TViewKey::home;
    case Qt::Key_Backspace:
        return TViewKey::backspace;
    case Qt::Key_Up:
        return TViewKey::up;
    case Qt::Key_Left:
        return TViewKey::left;
    case Qt::Key_Right:
        return TViewKey::right;
    case Qt::Key_F5:
        return TViewKey::f5;
    case Qt::Key_Back:
        return TViewKey::browserBack;
    case Qt::Key_Forward:
        return TViewKey::browserForward;
    case Qt::Key_HomePage:
        return TViewKey::browserHome;
    default:
        return TViewKey::other;
    }
}

TKeyPress keyPressOf(const QKeyEvent& event, bool filterHasFocus) {
    TKeyPress press;
    press.key = viewKeyOf(event);
    press.ctrl = event.modifiers() & Qt::ControlModifier;
    press.shift = event.modifiers() & Qt::ShiftModifier;
    press.alt = event.modifiers() & Qt::AltModifier;
    press.filterHasFocus = filterHasFocus;
    return press;
}

} // namespace

bool TfrmView::formKeyDown(const QKeyEvent& event) {
    if (core_->isAnimating()) {
        return viewKeyOf(event) != TViewKey::other; // the view's keys wait for the end of the zoom
    }
    if (mapKeyDown(event)) {
        return true;
    }
    const TKeyResult result = keys_.keyDown(keyPressOf(event, edtFilter_->hasFocus()));
    if (result.command == TViewCommand::none) {
        return false;
    }
    runCommand(result);
    return true;
}

bool TfrmView::mapKeyDown(const QKeyEvent& event) {
    if (!pnlGraph_->hasFocus()) {
        return false;
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const bool bare = modifiers == Qt::NoModifier;
    TArrowDirection direction = TArrowDirection::left;
    switch (event.key()) {
    case Qt::Key_Left:
        direction = TArrowDirection::left;
        break;
    case Qt::Key_Right:
        direction = TArrowDirection::right;
        break;
    case Qt::Key_Down:
        direction = TArrowDirection::down;
        break;
    case Qt::Key_Up:
        // Up stays the way to the parent until the arrows pick an element.
        if (!keyboardSelecting_) {
            return false;
        }
        direction = TArrowDirection::up;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!bare) {
            return false;
        }
        pnlGraphDblClick();
        keyboardSelecting_ = false;
        updateFocusFrame();
        return true;
    case Qt::Key_Menu:
    case Qt::Key_F10:
        if (event.key() == Qt::Key_F10 ? modifiers != Qt::ShiftModifier : !bare) {
            return false;
        }
        if (TSelectionRect r; core_->selectionRect(r)) {
            const qreal ratio = pnlGraph_->devicePixelRatioF();
            const QPoint centre((r.left + r.right) / 2 / ratio, (r.top + r.bottom) / 2 / ratio);
            disableTips();
            popupElementMenu(pnlGraph_->mapToGlobal(centre));
            armTips();
        }
        return true;
    default:
        return false;
    }
    if (!bare) {
        return false; // Alt+arrows are the desktop's navigation keys
    }
    if (core_->moveSelection(direction)) {
        keyboardSelecting_ = true;
    }
    updateFocusFrame();
    return true;
}

void TfrmView::updateFocusFrame() {
    if (core_->isAnimating()) {
        pnlGraph_->setFocusFrame({});
        return;
    }
    TSelectionRect r;
    if (keyboardSelecting_ && !core_->selectionRect(r)) {
        keyboardSelecting_ = false; // the selection went, or the last layout left it out
    }
    pnlGraph_->setFocusFrame(keyboardSelecting_ ? QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom))
                                                : QRect());
}

void TfrmView::refreshPathBar(bool force) {
    const TTreeMapNode* focus = nullptr;
    {
        const TReadGuard read(core_->dataCache());
        focus = core_->focus();
    }
    if (!force && focus == pathBarFocus_) {
        return;
    }
    pathBarFocus_ = focus;
    const std::vector<std::string> parts = core_->focusPathParts();
    auto* layout = static_cast<QHBoxLayout*>(pathBar_->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setObjectName(QString()); // the new part of that place takes the name
            widget->deleteLater();            // a button may be the one whose click got here
        }
        delete item;
    }
    std::vector<QToolButton*> buttons;
    std::vector<int> widths;
    for (size_t i = 0; i < parts.size(); ++i) {
        auto* part = new QToolButton(pathBar_);
        part->setObjectName(QString("pathPart%1").arg(i));
        part->setAutoRaise(true);
        part->setFocusPolicy(Qt::NoFocus);
        part->setText(fromUtf8(parts[i]).replace('&', "&&"));
        const int levels = static_cast<int>(parts.size() - 1 - i);
        if (levels == 0) {
            QFont bold = part->font();
            bold.setBold(true);
            part->setFont(bold);
            part->setToolTip("Where the view stands");
        } else {
            part->setToolTip(levels == 1 ? QString("Go up one level")
                                         : QString("Go up %1 levels").arg(levels));
            connect(part, &QToolButton::clicked, this, [this, levels] { pathPartClicked(levels); });
        }
        buttons.push_back(part);
        widths.push_back(part->sizeHint().width());
    }
    // A long path keeps the root and the levels nearest the focus; the rest is behind "…".
    const QString separator = QStringLiteral("\u203A");
    const int separatorWidth = pathBar_->fontMetrics().horizontalAdvance(separator) + 2 * layout->spacing();
    auto* ellipsis = new QToolButton(pathBar_);
    ellipsis->setObjectName("pathEllipsis");
    ellipsis->setAutoRaise(true);
    ellipsis->setFocusPolicy(Qt::NoFocus);
    ellipsis->setText(QStringLiteral("\u2026"));
    ellipsis->setToolTip("The levels in between");
    ellipsis->setPopupMode(QToolButton::InstantPopup);
    ellipsis->setStyleSheet("QToolButton::menu-indicator { image: none; }"); // "…" says it all
    const QMargins margins = layout->contentsMargins();
    const TPathBarFit fit = fitPathBar(widths, separatorWidth, ellipsis->sizeHint().width() + separatorWidth,
                                       pathBar_->width() - margins.left() - margins.right());
    if (fit.hidesAny()) {
        auto* menu = new QMenu(ellipsis);
        for (size_t i = fit.hiddenFrom; i < fit.hiddenTo; ++i) {
            const int levels = static_cast<int>(parts.size() - 1 - i);
            connect(menu->addAction(fromUtf8(parts[i]).replace('&', "&&")), &QAction::triggered, this,
                    [this, levels] { pathPartClicked(levels); });
        }
        ellipsis->setMenu(menu);
    }
    // Children added to a bar already on screen show only when asked to.
    auto add = [layout](QWidget* widget) {
        layout->addWidget(widget);
        widget->show();
    };
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (fit.hidesAny() && i >= fit.hiddenFrom && i < fit.hiddenTo) {
            delete buttons[i]; // measured only: never shown, so nothing can be using it
            if (i == fit.hiddenFrom) {
                add(new QLabel(separator, pathBar_));
                add(ellipsis);
            }
            continue;
        }
        if (i > 0) {
            add(new QLabel(separator, pathBar_));
        }
        add(buttons[i]);
    }
    if (!fit.hidesAny()) {
        delete ellipsis; // measured only
    }
    layout->addStretch(1);
}

void TfrmView::pathPartClicked(int levels) {
    if (core_->isAnimating()) {
        return;
    }
    core_->goUpLevels(levels); // with history, as Up would
    owner_.viewActivated(this);
    pnlGraph_->setFocus(Qt::OtherFocusReason);
}

void TfrmView::triggerIfEnabled(TMainAction id) {
    if (QAction* action = owner_.action(id); action && action->isEnabled()) {
        action->trigger();
    }
}

void TfrmView::runCommand(const TKeyResult& result) {
    switch (result.command) {
    case TViewCommand::none:
    case TViewCommand::ignored:
        break;
    case TViewCommand::lessDetail:
        triggerIfEnabled(TMainAction::lessDetail);
        break;
    case TViewCommand::moreDetail:
        triggerIfEnabled(TMainAction::moreDetail);
        break;
    case TViewCommand::newView:
        triggerIfEnabled(TMainAction::showStartWindow);
        break;
    case TViewCommand::toggleFreeSpace: // a check action toggles its down state, then acts
        triggerIfEnabled(TMainAction::showFreeSpace);
        break;
    case TViewCommand::toggleUnknownSpace:
        triggerIfEnabled(TMainAction::showUnknownSpace);
        break;
    case TViewCommand::toggleStyle:
        triggerIfEnabled(TMainAction::showFileGroups);
        break;
    case TViewCommand::goHome:
        triggerIfEnabled(TMainAction::goHome);
        break;
    case TViewCommand::goBack:
        triggerIfEnabled(TMainAction::goBack);
        break;
    case TViewCommand::goForward:
        triggerIfEnabled(TMainAction::goForward);
        break;
    case TViewCommand::goParent:
        triggerIfEnabled(TMainAction::zoomOut);
        break;
    case TViewCommand::masterScan:
        if (!core_->isMasterScanning()) {
            triggerIfEnabled(TMainAction::refresh);
        }
        break;
    case TViewCommand::tag:
        // Under the pointer when it is over the map, else the keyboard's (or last click's) pick.
        pointerOverGraph_ ? core_->tagHovered(result.tagKey, owner_.isAnyViewFiltering())
                          : core_->tagSelection(result.tagKey, owner_.isAnyViewFiltering());
        break;
    case TViewCommand::clearTags:
        core_->clearTagsBelowFocus();
        owner_.reapplyTagFilters();
        break;
    }
}

bool TfrmView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Ctrl keys the view handles are not the line edit's (Ctrl+Home, Ctrl+digit).
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == edtFilter_ && (key->modifiers() & Qt::ControlModifier) &&
            viewKeyOf(*key) != TViewKey::other && viewKeyOf(*key) != TViewKey::modifier) {
            event->accept();
        }
        return false;
    }
    case QEvent::KeyPress: {
        // Tab goes between the filter box and the map, both ways, and nowhere else.
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            (watched == edtFilter_ ? static_cast<QWidget*>(pnlGraph_) : edtFilter_)
                ->setFocus(Qt::TabFocusReason);
            return true;
        }
        return formKeyDown(*key);
    }
    case QEvent::KeyRelease:
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
            keys_.keyUp();
        }
        return false;
    default:
        break;
    }
    if (watched != pnlGraph_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseMove:
        pnlGraphMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        return false;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::BackButton) {
            triggerIfEnabled(TMainAction::goBack);
        } else if (mouse->button() == Qt::ForwardButton) {
            triggerIfEnabled(TMainAction::goForward);
        } else {
            pnlGraphMouseDown(mouse->position().toPoint(), mouse->button());
        }
        return true;
    }
    case QEvent::MouseButtonDblClick:
        pnlGraphDblClick();
        return true;
    case QEvent::Leave:
        pointerOverGraph_ = false;
        hideTip();
        return false;
    default:
        return false;
    }
}

// --- TViewHost

void TfrmView::setMasterStatus(const std::string& text, bool adsScan) {
    owner_.setMasterStatus(text, adsScan);
}

void TfrmView::requestClose() {
    // Any thread: the window closes later on its own thread; a view already gone drops the call.
    QMetaObject::invokeMethod(this, &TfrmView::closeWindow, Qt::QueuedConnection);
}

void TfrmView::postMessage(const std::string& caption, const std::string& text) {
    QMetaObject::invokeMethod(
        this, [caption, text] { showMessageBox(caption, text); }, Qt::QueuedConnection);
}

void TfrmView::flashMainWindow() {
    QMetaObject::invokeMethod(
        this, [this] { QApplication::alert(window()); }, Qt::QueuedConnection);
}

void TfrmView::workEnded() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            core_->refreshStatus(); // tells statusChanged
            refreshPathBar(true);   // a rescan may have renamed what the path shows
            owner_.viewActivated(this);
        },
        Qt::QueuedConnection);
}

void TfrmView::viewActivated() {
    refreshPathBar(false);
    // A zoom makes the list's top follow the focus as soon as the view lets the tree lock go
    // (a focus change reports itself while it holds it), not a repaint tick later.
    if (treeList_ && !treeList_->isHidden() && !listTickQueued_) {
        listTickQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                listTickQueued_ = false;
                if (treeList_ && !treeList_->isHidden() && !core_->isClosing()) {
                    treeList_->tick();
                }
            },
            Qt::QueuedConnection);
    }
    owner_.viewActivated(this);
}

void TfrmView::statusChanged() {
    // The status as the view core last took it: nothing here reads the tree.
    const TViewStatus status = core_->status();
    const TProgressLine& line = status.progress;
    progress_->setVisible(line.visible);
    progress_->setValue(line.position);
    const QString text = fromUtf8(line.text);
    if (lblProgress_->text() != text) {
        lblProgress_->setText(text);
    }
    const QString caption = fromUtf8(status.caption);
    if (windowTitle() != caption) {
        setWindowTitle(caption);
        if (QMdiSubWindow* frame = subWindow()) {
            frame->setWindowTitle(caption);
        }
    }
    if (percentShown_->value() != status.percentShown) {
        percentShown_->setValue(status.percentShown);
    }
    pnlGraph_->setCursor(status.filtering ? Qt::BusyCursor : Qt::ArrowCursor);
    refreshPathBar(false);
}

bool TfrmView::pointerPosition(int& x, int& y) const {
    // The pointer's moves count only while the main window is active (see updateHover).
    if (!window()->isActiveWindow()) {
        return false;
    }
    const QPoint device = pointerOverGraph_ ? pnlGraph_->toDevicePixels(lastMouse_) : QPoint(-1, -1);
    x = device.x();
    y = device.y();
    return true;
}

void TfrmView::hoverRecomputed() {
    TTooltipLines lines;
    {
        const TReadGuard read(core_->dataCache());
        const TTreeMapNode* hovered = core_->hovered();
        if (!hovered) {
            hideTip(); // it would name what is no longer under the pointer
            return;
        }
        lines = tooltipLinesFor(*hovered, core_->focus(), core_->viewSettings());
    }
    // The text follows the element under the pointer; the tooltip stays where it is.
    tooltip_->setLines(lines, pnlGraph_->width() / 3);
}

void TfrmView::bufferPainted() {
    pnlGraph_->update();
    updateFocusFrame(); // the layout may have moved the selection
}

TViewColors TfrmView::viewColors() const {
    return {palette().color(QPalette::Window).rgba(), palette().color(QPalette::WindowText).rgba()};
}

void TfrmView::zoomStarted() {
    // One frame per refresh of the display.
    const QScreen* screen = this->screen();
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    animationTimer_->start(std::max(1, static_cast<int>(1000.0 / rate)));
}

// --- Events

void TfrmView::closeEvent(QCloseEvent* event) {
    setMasterStatus("Closing...", false);
    pnlClosing_->raise();
    pnlClosing_->show();
    pnlClosing_->repaint();
    animationTimer_->stop();
    core_->setClosing();
    owner_.viewClosed(this);
    event->accept();
}

void TfrmView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateDrawingAreaVisibility();
}

void TfrmView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    drawingAreaHidden_ = true;
}

void TfrmView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    hideTip();
    if (event->size().width() != event->oldSize().width()) {
        refreshPathBar(true); // as much of the path as the new width holds
    }
    pnlClosing_->move((width() - pnlClosing_->width()) / 2, (height() - pnlClosing_->height()) / 2);
    placeTreeList();
}

void TfrmView::placeTreeList() {
    // Until the user drags the splitter (which keeps a width in the settings), the list takes
    // what its columns need but never more than two fifths of the view: at a large scale
    // factor its columns would otherwise squeeze the map to a strip.
    if (!treeList_ || treeList_->isHidden() || getConfig()->treeListWidth > 0) {
        return;
    }
    // The summary panels beside the list keep their own width, at most a quarter of the view.
    const bool summaryShown = summary_ && !summary_->isHidden();
    const int room = splitter_->width() - splitter_->handleWidth() * (summaryShown ? 2 : 1);
    if (room <= 0) {
        return;
    }
    const int summaryWidth = summaryShown ? std::min(summary_->sizeHint().width(), room / 4) : 0;
    const int listWidth = std::min(treeList_->naturalWidth(), room * 2 / 5);
    splitter_->setSizes({room - listWidth - summaryWidth, listWidth, summaryWidth});
}

} // namespace voluscope
