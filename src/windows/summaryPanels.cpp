// The Types and Largest files panels: item models filled from the focus summary, wired to
// the view core.
#include "windows/summaryPanels.h"

#include "cache/dataCache.h"
#include "config/config.h"
#include "platform/clock.h"
#include "treemap/treeMapNode.h"
#include "util/treeLock.h"
#include "view/focusSummaryWorker.h"
#include "view/viewCore.h"
#include "windows/qtText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace voluscope {

namespace {

constexpr int kDefaultWidth = 380;
// Where a Types item keeps its place in the table: the group, and the extension (-1 for the
// group's own row).
constexpr int kGroupRole = Qt::UserRole + 1;
constexpr int kExtensionRole = Qt::UserRole + 2;
// Where a Largest files item keeps its place in the shown list.
constexpr int kFileRole = Qt::UserRole + 1;

// Column order is shared by the header labels, the width arrays and the item lists of each row, so
// a new column has to go into all of them at the same place. The last enumerator is the column
// count.
enum TTypesColumn { typeName, typeFiles, typeSize, typeDiskSize, typeShare, typeColumnCount };
enum TLargestColumn { largestPath, largestSize, largestDiskSize, largestModified, largestColumnCount };

// An empty or zero whole gives "0.0%" instead of a division by zero; 1 of 3 gives "33.3%".
QString shareText(int64_t part, int64_t whole) {
    const double share = whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
    return QString::number(share, 'f', 1) + "%";
}

// The item has no owner until its row is appended, when the model takes it over.
QStandardItem* numberItem(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// The swatch of a row: the middle of the ramp its files are painted with in the File
// Classes style (the default file ramp for files of no class).
QColor swatchOf(const TFileTypeRow& group, const TConfig& settings) {
    // A classIndex beyond the current settings' groups also falls back to the default ramp, so a
    // row whose class the settings no longer hold can still be drawn.
    const TColorRamp& ramp =
        group.classIndex >= 0 && static_cast<size_t>(group.classIndex) < settings.fileGroups.size()
            ? settings.fileGroups[static_cast<size_t>(group.classIndex)].ramp
            : settings.fileRamp;
    return QColor::fromRgba(ramp[128]);
}

// Builds one row in the order of TTypesColumn. The share is of disk size, not of size. Only the
// name item carries the group and extension roles, which is why readers of a row first go to its
// column 0.
QList<QStandardItem*> typeItems(const TFileTypeRow& row, const QString& name, int64_t focusDiskSize,
                                int group, int extension) {
    auto* nameItem = new QStandardItem(name);
    nameItem->setData(group, kGroupRole);
    nameItem->setData(extension, kExtensionRole);
    return {nameItem, numberItem(QString::number(row.count.files)),
            numberItem(QString::fromStdString(formatSizeText(row.count.size))),
            numberItem(QString::fromStdString(formatSizeText(row.count.diskSize))),
            numberItem(shareText(row.count.diskSize, focusDiskSize))};
}

// The view is a child of `parent`, but setModel does not pass on ownership of the model. It does
// create the view's selection model, so signals of that selection model can be connected only
// after this returns.
QTreeView* makeTreeView(QWidget* parent, const char* name, QStandardItemModel* model) {
    auto* view = new QTreeView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setAllColumnsShowFocus(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->header()->setStretchLastSection(false);
    return view;
}

} // namespace

// The worker's callback touches no widget: it queues showLatest, which then runs on this object's
// own thread whichever thread the callback came from. Both table views start as null because
// makeTreeView builds them in the body, before anything is connected to them.
TSummaryPanels::TSummaryPanels(TViewCore& core, THooks hooks, QWidget* parent)
    : QWidget(parent), core_(core), hooks_(std::move(hooks)), column_(new QSplitter(Qt::Vertical, this)),
      typesPanel_(new QWidget(column_)), typesView_(nullptr),
      typesModel_(new QStandardItemModel(0, typeColumnCount, this)),
      btnFilterToThese_(new QPushButton("Filter to these", typesPanel_)), largestPanel_(new QWidget(column_)),
      largestOrder_(new QComboBox(largestPanel_)), largestView_(nullptr),
      largestModel_(new QStandardItemModel(0, largestColumnCount, this)), lblLargestFocus_(nullptr),
      worker_(std::make_unique<TFocusSummaryWorker>(core, [this] {
          QMetaObject::invokeMethod(this, &TSummaryPanels::showLatest, Qt::QueuedConnection);
      })) {
    setObjectName("pnlSummary");
    column_->setObjectName("splSummary");
    // Dragging the splitter cannot squeeze a panel to nothing, so a panel disappears only through
    // setPanelsShown.
    column_->setChildrenCollapsible(false);

    // Types: a caption with the filter button, and the table.
    typesPanel_->setObjectName("pnlTypes");
    typesModel_->setHorizontalHeaderLabels({"Type", "Files", "Size", "Disk size", "Share"});
    typesView_ = makeTreeView(typesPanel_, "lstTypes", typesModel_);
    static constexpr int kTypeWidths[typeColumnCount] = {180, 44, 62, 66, 50};
    for (int column = 0; column < typeColumnCount; ++column) {
        typesView_->setColumnWidth(column, kTypeWidths[column]);
    }
    btnFilterToThese_->setObjectName("btnFilterToThese");
    btnFilterToThese_->setToolTip("Filter the view to the files of the chosen type");
    // Stays disabled until typeRowChanged finds a row behind the current index.
    btnFilterToThese_->setEnabled(false);
    auto* typesCaption = new QLabel("Types", typesPanel_);
    typesCaption->setObjectName("lblTypes");
    auto* typesTop = new QHBoxLayout;
    typesTop->setContentsMargins(4, 2, 2, 2);
    typesTop->addWidget(typesCaption, 1);
    typesTop->addWidget(btnFilterToThese_);
    auto* typesLayout = new QVBoxLayout(typesPanel_);
    typesLayout->setContentsMargins(0, 0, 0, 0);
    typesLayout->setSpacing(0);
    typesLayout->addLayout(typesTop);
    typesLayout->addWidget(typesView_, 1);
    // This connection is to the selection model that belongs to typesModel_. Giving the view
    // another model would replace the selection model and leave this handler unheard.
    connect(typesView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { typeRowChanged(current); });
    connect(btnFilterToThese_, &QPushButton::clicked, this, &TSummaryPanels::filterToThese);

    // Largest files: a caption with the order switch, and the list.
    largestPanel_->setObjectName("pnlLargestFiles");
    largestModel_->setHorizontalHeaderLabels({"Path", "Size", "Disk size", "Modified"});
    largestView_ = makeTreeView(largestPanel_, "lstLargestFiles", largestModel_);
    largestView_->setRootIsDecorated(false);
    largestView_->setContextMenuPolicy(Qt::CustomContextMenu);
    static constexpr int kLargestWidths[largestColumnCount] = {170, 60, 64, 120};
    for (int column = 0; column < largestColumnCount; ++column) {
        largestView_->setColumnWidth(column, kLargestWidths[column]);
    }
    largestOrder_->setObjectName("cmbLargestOrder");
    largestOrder_->addItems({"Largest by size", "Largest by disk size", "Newest", "Oldest"});
    lblLargestFocus_ = new QLabel("Largest files", largestPanel_);
    lblLargestFocus_->setObjectName("lblLargestFiles");
    auto* largestTop = new QHBoxLayout;
    largestTop->setContentsMargins(4, 2, 2, 2);
    largestTop->addWidget(lblLargestFocus_, 1);
    largestTop->addWidget(largestOrder_);
    auto* largestLayout = new QVBoxLayout(largestPanel_);
    largestLayout->setContentsMargins(0, 0, 0, 0);
    largestLayout->setSpacing(0);
    largestLayout->addLayout(largestTop);
    largestLayout->addWidget(largestView_, 1);
    // Another order is filled from the summary already shown; the worker is not asked again.
    connect(largestOrder_, &QComboBox::currentIndexChanged, this, [this] { fillLargest(); });
    connect(largestView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // A refill removes rows and so moves the current index. Without this check, that
                // would change the selection in the map although the user chose nothing.
                if (!filling_ && current.isValid()) {
                    selectLargestRow(current);
                }
            });
    connect(largestView_, &QWidget::customContextMenuRequested, this, &TSummaryPanels::openLargestMenu);

    column_->addWidget(typesPanel_);
    column_->addWidget(largestPanel_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(column_);
}

TSummaryPanels::~TSummaryPanels() {
    worker_.reset(); // joined before the models and the view's highlight go
}

// A preferredWidth_ of zero or less counts as not set and gives the default width.
QSize TSummaryPanels::sizeHint() const {
    return {preferredWidth_ > 0 ? preferredWidth_ : kDefaultWidth, 200};
}

// Clearing the selection model also drops the current row, so the next fillTypes has nothing to
// restore and showing the panel again does not bring the old highlight back.
void TSummaryPanels::setPanelsShown(bool types, bool largestFiles) {
    typesPanel_->setVisible(types);
    largestPanel_->setVisible(largestFiles);
    if (!types) {
        typesView_->selectionModel()->clear();
        core_.setFileTypeHighlight(nullptr);
    }
    updateVisibility();
    // updateVisibility must have run by now, because tick returns at once while the column is
    // hidden. With both panels off, no refresh is asked for.
    if (!isHidden()) {
        tick();
    }
}

// Asks for the panel's own hidden flag, not isVisible, which is false while a parent is hidden.
// With isVisible, updateVisibility could never bring back a hidden column: its panels would count
// as not shown because the column itself is hidden.
bool TSummaryPanels::typesShown() const {
    return !typesPanel_->isHidden();
}

bool TSummaryPanels::largestFilesShown() const {
    return !largestPanel_->isHidden();
}

void TSummaryPanels::updateVisibility() {
    setVisible(typesShown() || largestFilesShown());
}

// Qt also sends this when a parent is hidden, so the highlight goes then too, not only when both
// panels are switched off.
void TSummaryPanels::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (core_.fileTypeHighlight()) {
        core_.setFileTypeHighlight(nullptr); // nothing left to tell the dimmed map apart
    }
}

// Only asks for a refresh; the tables change later, when the worker's callback has queued
// showLatest.
void TSummaryPanels::tick() {
    if (isHidden() || core_.isClosing()) {
        return;
    }
    worker_->refresh();
}

// Swatches are read from the settings while the table is filled, and showLatest skips a serial it
// has already shown. New settings therefore reach the table only with a new result, and the
// request differs from the one in tick.
void TSummaryPanels::settingsChanged() {
    if (!isHidden() && !core_.isClosing()) {
        worker_->refresh(true);
    }
}

// Several queued calls may find the same result, so the serial lets only the first of them refill.
// A missing summary leaves the tables as they are.
void TSummaryPanels::showLatest() {
    const TFocusSummaryWorker::TResult latest = worker_->latest();
    if (!latest.summary || latest.serial == shownSerial_) {
        return;
    }
    // Set before the fills, which read it. The items store positions in this summary, so both
    // tables must be refilled whenever it is replaced.
    shown_ = latest.summary;
    shownSerial_ = latest.serial;
    fillTypes();
    fillLargest();
}

// --- Types

void TSummaryPanels::fillTypes() {
    // The rows are made anew; the expanded groups and the chosen row are kept by name.
    QStringList expanded;
    QString currentGroup;
    QString currentExtension;
    const QModelIndex current = typesView_->currentIndex();
    for (int row = 0; row < typesModel_->rowCount(); ++row) {
        const QModelIndex index = typesModel_->index(row, 0);
        if (typesView_->isExpanded(index)) {
            expanded << index.data().toString();
        }
    }
    // A row with a parent is an extension: both names are kept. A row without one is a group, and
    // the empty extension name marks that.
    if (current.isValid()) {
        const QModelIndex name = current.siblingAtColumn(0);
        currentGroup = name.parent().isValid() ? name.parent().data().toString() : name.data().toString();
        currentExtension = name.parent().isValid() ? name.data().toString() : QString();
    }
    // Removing and restoring rows sends currentRowChanged several times. The flag silences
    // typeRowChanged until the table is complete; the call at the end then handles the final row
    // once.
    filling_ = true;
    typesModel_->removeRows(0, typesModel_->rowCount());
    const TConfigPtr settings = getConfig();
    const TFileTypeTable& table = shown_->types;
    QModelIndex restored;
    for (size_t group = 0; group < table.groups.size(); ++group) {
        const TFileTypeRow& row = table.groups[group];
        QList<QStandardItem*> items =
            typeItems(row, fromUtf8(row.name), table.focusDiskSize, static_cast<int>(group), -1);
        items.front()->setData(swatchOf(row, *settings), Qt::DecorationRole);
        for (size_t extension = 0; extension < row.extensions.size(); ++extension) {
            const TFileTypeRow& child = row.extensions[extension];
            items.front()->appendRow(typeItems(child, fromUtf8(child.name), table.focusDiskSize,
                                               static_cast<int>(group), static_cast<int>(extension)));
        }
        // The model was emptied above, so the row appended here has the number `group`. It must be
        // in the model before it has an index to expand or restore.
        typesModel_->appendRow(items);
        const QModelIndex index = typesModel_->index(static_cast<int>(group), 0);
        if (expanded.contains(items.front()->text())) {
            typesView_->expand(index);
        }
        // The group is taken first and replaced only if the extension is found. If "jpg" under
        // "Images" was chosen and no longer occurs, the choice falls back to "Images"; if the
        // group is gone too, nothing is chosen.
        if (!currentGroup.isEmpty() && items.front()->text() == currentGroup) {
            restored = index;
            for (int child = 0; !currentExtension.isEmpty() && child < items.front()->rowCount(); ++child) {
                if (items.front()->child(child)->text() == currentExtension) {
                    restored = typesModel_->index(child, 0, index);
                }
            }
        }
    }
    if (restored.isValid()) {
        typesView_->setCurrentIndex(restored);
    }
    filling_ = false;
    // What is chosen now may stand for other files than before (a filter, a new focus).
    typeRowChanged(typesView_->currentIndex());
}

// Turns an index of any column into its row of the shown summary, or null when there is no summary
// or the stored positions do not fit. The pointer leads into shown_, so use it at once and do not
// keep it past the next showLatest.
const TFileTypeRow* TSummaryPanels::typeRowAt(const QModelIndex& index) const {
    if (!shown_ || !index.isValid()) {
        return nullptr;
    }
    const QModelIndex name = index.siblingAtColumn(0);
    const int group = name.data(kGroupRole).toInt();
    const int extension = name.data(kExtensionRole).toInt();
    const std::vector<TFileTypeRow>& groups = shown_->types.groups;
    if (group < 0 || static_cast<size_t>(group) >= groups.size()) {
        return nullptr;
    }
    // -1 marks the group's own row, as stored by fillTypes.
    if (extension < 0) {
        return &groups[static_cast<size_t>(group)];
    }
    const std::vector<TFileTypeRow>& extensions = groups[static_cast<size_t>(group)].extensions;
    return static_cast<size_t>(extension) < extensions.size() ? &extensions[static_cast<size_t>(extension)]
                                                              : nullptr;
}

// Without a row behind the index, the button is disabled and the null highlight ends the one set
// before.
void TSummaryPanels::typeRowChanged(const QModelIndex& current) {
    if (filling_) {
        return;
    }
    const TFileTypeRow* row = typeRowAt(current);
    btnFilterToThese_->setEnabled(row != nullptr);
    core_.setFileTypeHighlight(row ? std::make_shared<const TFileTypeHighlight>(*row, getConfig()->fileGroups)
                                   : nullptr);
}

// Looks the row up at the click instead of remembering it, since a refill may have replaced the
// summary in between. An unset hook makes the button do nothing.
void TSummaryPanels::filterToThese() {
    const TFileTypeRow* row = typeRowAt(typesView_->currentIndex());
    if (row && hooks_.filterToMasks) {
        hooks_.filterToMasks(fileTypeMasks(*row, getConfig()->fileGroups));
    }
}

// --- Largest files

TLargestOrder TSummaryPanels::order() const {
    // The box's entries must stay in the order of TLargestOrder, as the position is cast directly.
    // The clamp turns -1, a box without a choice, into 0; a fifth entry would need a higher limit.
    return static_cast<TLargestOrder>(std::clamp(largestOrder_->currentIndex(), 0, 3));
}

// The order box can change before the first summary arrives, hence the early return. Unlike
// fillTypes, this does not restore the chosen row.
void TSummaryPanels::fillLargest() {
    if (!shown_) {
        return;
    }
    filling_ = true;
    largestModel_->removeRows(0, largestModel_->rowCount());
    const std::vector<TListedFile>& files = shown_->files(order());
    for (size_t index = 0; index < files.size(); ++index) {
        const TListedFile& file = files[index];
        auto* path = new QStandardItem(fromUtf8(file.path));
        // The position counts within the list of the current order. A change of order refills the
        // table, which keeps stored positions and list in step.
        path->setData(static_cast<int>(index), kFileRole);
        path->setToolTip(fromUtf8(file.path));
        // A time of zero is shown as an empty cell, not as a date.
        const QString modified = file.modified == 0
                                     ? QString()
                                     : QString::fromStdString(platform::formatShortDate(file.modified) + " " +
                                                              platform::formatShortTime(file.modified));
        largestModel_->appendRow({path, numberItem(QString::fromStdString(formatSizeText(file.size))),
                                  numberItem(QString::fromStdString(formatSizeText(file.diskSize))),
                                  new QStandardItem(modified)});
    }
    filling_ = false;
}

// Selects the row's file in the map and returns true only if the file still has a node there. The
// summary may be older than the treemap, so the node is checked before use.
bool TSummaryPanels::selectLargestRow(const QModelIndex& index) {
    if (!shown_ || !index.isValid()) {
        return false;
    }
    const int at = index.siblingAtColumn(0).data(kFileRole).toInt();
    const std::vector<TListedFile>& files = shown_->files(order());
    if (at < 0 || static_cast<size_t>(at) >= files.size()) {
        return false;
    }
    const TListedFile& file = files[static_cast<size_t>(at)];
    TTreeMapNode* node = nullptr;
    {
        // The lock covers only the checks and ends with this block, before the selection and the
        // repaint. A pooled node may have been given to another element or view, so not being
        // released is not enough: its element and its view must match as well.
        const TReadGuard read(core_.dataCache());
        // Pooled nodes are never freed: a file released since can still be asked.
        if (!file.node->isReleased() && file.node->getNode() == file.element &&
            file.node->getView() == static_cast<const TTreeMapView*>(&core_)) {
            node = const_cast<TTreeMapNode*>(file.node);
        }
    }
    if (!node) {
        return false;
    }
    core_.setSelection(node);
    core_.repaint(false);
    return true;
}

void TSummaryPanels::openLargestMenu(const QPoint& point) {
    const QModelIndex index = largestView_->indexAt(point);
    if (!index.isValid()) {
        return;
    }
    // Setting the current index would otherwise run the row handler as well and select the file
    // twice. The explicit call below is needed because a row that is already current sends no
    // signal, and because its result decides whether the menu opens.
    filling_ = true; // the row is chosen here, with its own check
    largestView_->setCurrentIndex(index);
    filling_ = false;
    if (selectLargestRow(index) && hooks_.elementMenu) {
        // The point of an item view's context menu request is relative to its viewport. Mapping it
        // through the view itself would misplace the menu by the height of the header.
        hooks_.elementMenu(largestView_->viewport()->mapToGlobal(point));
    }
}

} // namespace voluscope
