// The start window's widgets; the checks and the opening order live in view/startChoices.
#include "windows/frmStart.h"

#include "windows/iconResources.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace voluscope {

namespace {

// The mount point and the kind travel with each item as data, because the caption is display text
// and need not be a path.
constexpr int kMountPointRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;

// Local files by their paths; anything else by its address, which the folder check rejects.
std::vector<std::string> droppedPaths(const QMimeData& data) {
    std::vector<std::string> paths;
    for (const QUrl& url : data.urls()) {
        paths.push_back((url.isLocalFile() ? url.toLocalFile() : url.toString()).toStdString());
    }
    return paths;
}

} // namespace

// The Qt::Dialog flag makes this a window of its own although it has a parent; the parent still
// owns it, and the controls and timers created here belong to this window in turn.
TfrmStart::TfrmStart(TStartWindowHost& host, QWidget* mainWindow, TDriveSource drives)
    : QWidget(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      host_(host), driveSource_(std::move(drives)), lstDrives_(new QListWidget(this)),
      btnPath_(new QPushButton(QStringLiteral("&Path:"), this)), path_(new QLineEdit(this)),
      btnOpen_(new QPushButton(QStringLiteral("Start"), this)), drivesTimer_(new QTimer(this)),
      bringerTimer_(new QTimer(this)) {
    setObjectName("frmStart");
    setWindowTitle(QStringLiteral("Choose drives or type paths"));
    setAcceptDrops(true);
    resize(331, 246);

    lstDrives_->setObjectName("lstDrives");
    lstDrives_->setToolTip(QStringLiteral("Choose a drive to scan"));
    lstDrives_->setViewMode(QListView::IconMode);
    lstDrives_->setIconSize(QSize(32, 32));
    // Three lines of caption under each picture; a longer one is cut in the middle (the end of a
    // mount point says most) and shows whole in the item's tooltip.
    lstDrives_->setGridSize(QSize(100, 84));
    lstDrives_->setWordWrap(true);
    lstDrives_->setTextElideMode(Qt::ElideMiddle);
    lstDrives_->setMovement(QListView::Static);
    lstDrives_->setResizeMode(QListView::Adjust);
    lstDrives_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstDrives_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstDrives_->setDragDropMode(QAbstractItemView::NoDragDrop);
    // Drops land on the window (folders fill the path field), not on the list or the field.
    lstDrives_->setAcceptDrops(false);
    // The viewport is a separate widget, the one really under the pointer, so it has to refuse
    // drops as well for them to reach the window.
    lstDrives_->viewport()->setAcceptDrops(false);
    // The selection stays visible while the path field has the focus.
    QPalette listPalette = lstDrives_->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        listPalette.setColor(QPalette::Inactive, role, listPalette.color(QPalette::Active, role));
    }
    lstDrives_->setPalette(listPalette);

    btnPath_->setObjectName("btnPath");
    btnPath_->setToolTip(QStringLiteral("Choose a path to scan"));
    btnPath_->setFocusPolicy(Qt::NoFocus); // skipped by the Tab key
    path_->setObjectName("path");
    path_->setToolTip(
        QStringLiteral("Type a path to scan, or drop a folder here. Use ';' to separate paths"));
    path_->setAcceptDrops(false);
    btnOpen_->setObjectName("btnOpen");
    btnOpen_->setToolTip(QStringLiteral("Starts scan on selected item"));

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(btnPath_);
    bottom->addWidget(path_, 1);
    bottom->addWidget(btnOpen_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(lstDrives_, 1);
    layout->addLayout(bottom);
    setTabOrder(lstDrives_, path_);
    setTabOrder(path_, btnOpen_);

    // The filter sees a key before the control does, which is how Enter can start a scan from the
    // list or the field.
    lstDrives_->installEventFilter(this);
    path_->installEventFilter(this);
    // The window manager may place the main window only after this window was shown (at
    // launch): this window follows it while shown.
    if (mainWindow) {
        mainWindow->installEventFilter(this);
    }
    connect(btnPath_, &QPushButton::clicked, this, &TfrmStart::choosePath);
    connect(btnOpen_, &QPushButton::clicked, this, &TfrmStart::startTypedPaths);
    // The slot ignores which item was double-clicked: the whole selection opens, as with the Start
    // button on an empty path field.
    connect(lstDrives_, &QListWidget::itemDoubleClicked, this, &TfrmStart::startSelectedDrives);

    drivesTimer_->setObjectName("drivesTimer");
    drivesTimer_->setInterval(1000);
    connect(drivesTimer_, &QTimer::timeout, this, &TfrmStart::refreshDrives);
    bringerTimer_->setObjectName("bringerTimer");
    bringerTimer_->setInterval(10);
    connect(bringerTimer_, &QTimer::timeout, this, [this] {
        // A tick while the window is hidden leaves the timer running, so the window still comes to
        // the front once it is shown. The first tick that finds it visible does the work, and
        // showEvent does not start the timer again after that.
        if (!isVisible()) {
            return;
        }
        activateWindow();
        raise();
        lstDrives_->setFocus();
        brought_ = true;
        bringerTimer_->stop();
    });
}

// Row i shows drive i of the current list. With three rows and two drives left, rows 0 and 1 are
// updated in place and row 2 is deleted. A selection belongs to the row's item, which is why the
// items are kept instead of clearing the list.
void TfrmStart::refreshDrives() {
    if (!isVisible()) {
        return;
    }
    const std::vector<platform::TDriveEntry> drives = driveSource_();
    for (size_t i = 0; i < drives.size(); ++i) {
        const platform::TDriveEntry& drive = drives[i];
        QListWidgetItem* item = lstDrives_->item(int(i));
        if (item == nullptr) {
            // An item created with the list as its parent appends itself; rows below i exist by
            // now, so it lands on row i.
            item = new QListWidgetItem(lstDrives_);
        }
        // Only what changed is set, so a refresh every second neither flickers nor re-lays out.
        const QString caption = QString::fromStdString(drive.caption);
        if (item->text() != caption) {
            item->setText(caption);
            item->setToolTip(caption);
        }
        const QString mountPoint = QString::fromStdString(drive.mountPoint);
        if (item->data(kMountPointRole).toString() != mountPoint) {
            item->setData(kMountPointRole, mountPoint);
        }
        const int kind = int(drive.kind);
        // An invalid QVariant reads as 0, so without the isValid test a new item whose kind has
        // the value 0 would seem up to date and get no icon.
        if (!item->data(kKindRole).isValid() || item->data(kKindRole).toInt() != kind) {
            item->setData(kKindRole, kind);
            item->setIcon(projectIcon(QString::fromStdString(driveIconName(drive.kind))));
        }
    }
    while (lstDrives_->count() > int(drives.size())) {
        // takeItem hands the item over to the caller, so it must be deleted here. Removing from
        // the end leaves the other row numbers unchanged.
        delete lstDrives_->takeItem(lstDrives_->count() - 1);
    }
}

void TfrmStart::startSelectedDrives() {
    std::vector<TViewRequest> choices;
    // Walking the rows gives the choices in list order, whatever order they were clicked in.
    for (int row = 0; row < lstDrives_->count(); ++row) {
        const QListWidgetItem* item = lstDrives_->item(row);
        if (item->isSelected()) {
            choices.push_back(
                {item->data(kMountPointRole).toString().toStdString(), item->text().toStdString()});
        }
    }
    if (choices.empty()) {
        return;
    }
    // No value means a check failed: nothing is opened, and the window stays up with its
    // selection.
    if (const auto requests = checkedViewRequests(choices)) {
        openRequests(*requests);
    }
}

void TfrmStart::startTypedPaths() {
    const QString text = path_->text();
    // Only a truly empty field falls back to the drives; a single blank already counts as typed
    // text.
    if (text.isEmpty()) {
        startSelectedDrives();
        return;
    }
    const auto requests = typedPathRequests(text.toStdString());
    // A field of nothing but separators opens nothing and leaves the window as it is.
    if (requests && !requests->empty()) {
        openRequests(*requests);
    }
}

// Opens the views in the order given, so any reordering must be done before the call. Hiding keeps
// the typed text and the selection for the next time the window shows.
void TfrmStart::openRequests(const std::vector<TViewRequest>& requests) {
    for (const TViewRequest& request : requests) {
        host_.openView(request.path, request.caption, std::string());
    }
    hide();
}

// open() returns at once and the choice arrives later through fileSelected, so the dialog lives on
// the heap and deletes itself when closed. A chosen folder replaces the text of the field;
// cancelling leaves it alone.
void TfrmStart::choosePath() {
    auto* dialog = new QFileDialog(this, QStringLiteral("Select folder to scan"));
    dialog->setObjectName("folderBrowser");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& folder) { path_->setText(folder); });
    dialog->open();
}

void TfrmStart::centreOnMainWindow() {
    if (const QWidget* mainWindow = parentWidget()) {
        const QRect main = mainWindow->frameGeometry();
        const QRect own = frameGeometry();
        // Half the difference in size is the offset: a main window at left 100, 1000 wide, puts a
        // 340 wide window at 100 + 330 = 430. A larger window gets a negative offset and sticks
        // out equally on both sides.
        move(main.left() + (main.width() - own.width()) / 2, main.top() + (main.height() - own.height()) / 2);
    }
}

void TfrmStart::showEvent(QShowEvent* event) {
    centreOnMainWindow();
    QWidget::showEvent(event);
    // Qt already reports the window as visible here, so the refresh is not skipped and the list
    // fills at once instead of a second later.
    refreshDrives();
    drivesTimer_->start();
    if (!brought_) {
        bringerTimer_->start();
    }
}

void TfrmStart::hideEvent(QHideEvent* event) {
    drivesTimer_->stop();
    QWidget::hideEvent(event);
}

void TfrmStart::keyPressEvent(QKeyEvent* event) {
    // Escape anywhere in the window: the controls pass it on.
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TfrmStart::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        // While hidden there is nothing to follow, since showEvent centres the window anyway.
        if (isVisible()) {
            centreOnMainWindow();
        }
        // The main window must still handle its own move or resize, so the event is passed on.
        return false;
    }
    // Enter starts what the control that has it holds: the selected drives or the typed paths.
    if (event->type() == QEvent::KeyPress && (watched == lstDrives_ || watched == path_)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main keyboard's key, Key_Enter the keypad's.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == lstDrives_) {
                startSelectedDrives();
            } else {
                startTypedPaths();
            }
            // Consuming the key keeps the control from acting on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmStart::dragEnterEvent(QDragEnterEvent* event) {
    // Any URL is welcome at this point; the paths are looked at only after the drop.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void TfrmStart::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

// A drop only fills the path field, replacing its text; nothing opens until the user starts it.
// When droppedPathsText gives no text, the field keeps what it had.
void TfrmStart::dropEvent(QDropEvent* event) {
    const std::vector<std::string> paths = droppedPaths(*event->mimeData());
    if (paths.empty()) {
        return;
    }
    event->acceptProposedAction();
    if (const auto text = droppedPathsText(paths)) {
        path_->setText(QString::fromStdString(*text));
    }
}

} // namespace voluscope
