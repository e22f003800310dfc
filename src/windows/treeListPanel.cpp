// The tree panel: a QTreeView over the view's tree list, wired to the view core.
#include "windows/treeListPanel.h"

#include "model/fileSystemNode.h"
#include "platform/clock.h"
#include "treemap/treeMapNode.h"
#include "util/treeLock.h"
#include "view/viewCore.h"
#include "windows/treeListItemModel.h"

#include "cache/dataCache.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

namespace voluscope {

namespace {

// The name column's share of the panel's natural width; the other columns take what their
// widest usual value needs.
constexpr int kNameColumnWidth = 200;

// Values as wide as the columns usually show, measured in the panel's font rather than fixed
// in pixels, so that a larger font or another style does not cut them.
constexpr const char* kWidestValues[kTreeListColumnCount] = {"",      "999.9Mb", "999.9Mb", "100.0%",
                                                             "99999", "99999",   nullptr,   "new +999.9Mb"};

// The widest value of the last-modified column in the user's date and time format: a date
// whose fields all take two digits.
QString widestModifiedText() {
    const uint64_t late = platform::fileTimeFromUnix(1798761599, 0); // 2026-12-31 23:59:59 UTC
    return QString::fromStdString(platform::formatShortDate(late) + " " + platform::formatShortTime(late));
}

// The share column: a bar as long as the share of the parent, with the percentage on it.
class TShareBarDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Works on a copy of the option, which initStyleOption() fills with the model's text. Only the
    // item's background primitive is drawn through the style; drawing the whole item would put the
    // text there a second time.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString text = item.text;
        // The row's background and selection only: the bar and the text are drawn here.
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, widget);
        // Keeps the bar inside its frame whatever the model reports; a missing value converts to 0
        // and draws no bar.
        const double share = std::clamp(index.data(TTreeListItemModel::kShareRole).toDouble(), 0.0, 1.0);
        const QRect frame = option.rect.adjusted(2, 3, -2, -3);
        // The view uses the same painter for the following cells, so pen and brush must be put
        // back afterwards.
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->setBrush(Qt::NoBrush);
        // An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle's size to
        // the right and below, hence the -1.
        painter->drawRect(frame.adjusted(0, 0, -1, -1));
        QColor fill = option.palette.color(QPalette::Highlight);
        fill.setAlpha(110);
        // The fill lies within the one-pixel outline: a frame 102 wide with a share of 0.25 gets
        // (102 - 2) * 0.25 = 25 pixels. It is translucent, so the selection's background still
        // shows through.
        painter->fillRect(QRect(frame.left() + 1, frame.top() + 1,
                                static_cast<int>((frame.width() - 2) * share), frame.height() - 2),
                          fill);
        painter->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                   : QPalette::Text));
        painter->drawText(frame.adjusted(2, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, text);
        painter->restore();
    }
};

} // namespace

TTreeListPanel::TTreeListPanel(TViewCore& core, THooks hooks, QWidget* parent)
    : QWidget(parent), core_(core), hooks_(std::move(hooks)), model_(new TTreeListItemModel(core, this)),
      treeView_(new QTreeView(this)) {
    setObjectName("pnlTree");
    treeView_->setObjectName("lstTree");
    // Has to come before the header and selection calls below: the header gets its sections from
    // the model, and setModel() creates the selection model that currentRowChanged is connected
    // to. Setting another model later would replace that selection model and lose the connection.
    treeView_->setModel(model_);
    treeView_->setUniformRowHeights(true); // rows of a 100,000-file folder are laid out by count
    treeView_->setSelectionMode(QAbstractItemView::SingleSelection);
    treeView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    treeView_->setAllColumnsShowFocus(true);
    // Without mouse tracking the view sends entered() only while a button is held, and the hover
    // highlight would not follow the pointer.
    treeView_->setMouseTracking(true);
    treeView_->setContextMenuPolicy(Qt::CustomContextMenu);
    treeView_->setExpandsOnDoubleClick(true);
    treeView_->setItemDelegateForColumn(static_cast<int>(TTreeListColumn::share),
                                        new TShareBarDelegate(treeView_));
    // Two filters, because the events arrive at different widgets: resizing and the pointer
    // leaving at the viewport, key presses at the view itself, which has the focus.
    treeView_->viewport()->installEventFilter(this);
    treeView_->installEventFilter(this);

    QHeaderView* header = treeView_->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // This only places the arrow. The view's own sorting is not switched on; sectionClicked() does
    // the sorting.
    header->setSortIndicator(static_cast<int>(TTreeListColumn::diskSize), Qt::DescendingOrder);
    // The change column stands beside the share, and shows only while the view is held
    // against an earlier scan (tick).
    const int change = static_cast<int>(TTreeListColumn::change);
    // moveSection() takes visual positions: the change column goes from 7 to 4, right after the
    // share at 3. The logical numbers stay as they were, so the column enum still fits the model's
    // data and the widths.
    header->moveSection(header->visualIndex(change),
                        header->visualIndex(static_cast<int>(TTreeListColumn::share)) + 1);
    // Hidden before fitColumns() runs, so that the panel's natural width does not count it.
    treeView_->setColumnHidden(change, true);
    fitColumns();
    connect(header, &QHeaderView::sectionClicked, this, &TTreeListPanel::sectionClicked);
    connect(treeView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { currentRowChanged(current); });
    connect(treeView_, &QTreeView::entered, this, &TTreeListPanel::rowEntered);
    connect(treeView_, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const QModelIndex index = treeView_->indexAt(point);
        // A click below the last row has no index and opens no menu.
        if (index.isValid()) {
            openElementMenu(index, treeView_->viewport()->mapToGlobal(point));
        }
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(treeView_);
    setFocusProxy(treeView_);
}

TTreeListPanel::~TTreeListPanel() = default;

// Sets every column's starting width and adds up the visible ones, with a scroll bar and the
// frame, into the natural width that sizeHint() offers. fitNameColumn() later changes only the
// name column.
void TTreeListPanel::fitColumns() {
    QHeaderView* header = treeView_->header();
    const QFontMetrics values(treeView_->font());
    const QFontMetrics captions(header->font());
    // Room for the cell's margins and, in the header, the sort arrow.
    const int margin = 2 * values.averageCharWidth() + 8;
    const int arrow = captions.height();
    naturalWidth_ = 0;
    for (int column = 0; column < kTreeListColumnCount; ++column) {
        const QString caption = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // The name has its fixed width; the others take the wider of value and caption with arrow,
        // plus the margin. With a value of 50, a caption of 40, an arrow of 15 and characters
        // averaging 6, that is max(50, 55) + 20 = 75. The null entry in the table marks the date
        // column, which is measured in the user's format.
        const int width =
            column == static_cast<int>(TTreeListColumn::name)
                ? kNameColumnWidth
                : std::max(values.horizontalAdvance(kWidestValues[column]
                                                        ? QString::fromLatin1(kWidestValues[column])
                                                        : widestModifiedText()),
                           captions.horizontalAdvance(caption) + arrow) +
                      margin;
        treeView_->setColumnWidth(column, width);
        // A hidden column still receives its width above, ready for when it is shown, but takes no
        // room in the sum.
        naturalWidth_ += treeView_->isColumnHidden(column) ? 0 : width;
    }
    naturalWidth_ +=
        treeView_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * treeView_->frameWidth();
}

void TTreeListPanel::fitNameColumn() {
    // The name takes what the figures leave, but never less than a readable name: below
    // that the list scrolls sideways instead of squeezing the names away.
    const int name = static_cast<int>(TTreeListColumn::name);
    int figures = 0;
    for (int column = 0; column < kTreeListColumnCount; ++column) {
        if (column != name && !treeView_->isColumnHidden(column)) {
            figures += treeView_->columnWidth(column);
        }
    }
    // With characters averaging 7 pixels and an indentation of 20, the least width is 132. A
    // viewport of 500 with 420 for the figures would leave only 80, so the name gets 132 and the
    // list scrolls sideways.
    const int readable = 16 * treeView_->fontMetrics().averageCharWidth() + treeView_->indentation();
    treeView_->setColumnWidth(name, std::max(readable, treeView_->viewport()->width() - figures));
}

QSize TTreeListPanel::sizeHint() const {
    return {preferredWidth_ > 0 ? preferredWidth_ : naturalWidth_, 200};
}

void TTreeListPanel::tick() {
    // A tick that arrives while another is still running returns at once, so the list is never
    // synced from within its own sync.
    if (ticking_) {
        return;
    }
    ticking_ = true;
    const int change = static_cast<int>(TTreeListColumn::change);
    // Hidden while comparing, or shown while not comparing, are the two states that need changing;
    // otherwise the columns are left alone. Showing or hiding a column does not resize the
    // viewport, so the name column is fitted here by hand.
    if (const bool compared = core_.viewComparison() != nullptr;
        treeView_->isColumnHidden(change) == compared) {
        treeView_->setColumnHidden(change, !compared);
        fitNameColumn();
    }
    // The rows are brought up to date first, so that the selection is then looked up among current
    // rows.
    model_->list().sync();
    followMapSelection();
    ticking_ = false;
}

// Makes the row's element the view's selection and returns it, or returns null and changes nothing
// when the row has no live element any more. The mouse, the keys and the element menu all select
// through here.
TTreeMapNode* TTreeListPanel::selectRow(const QModelIndex& index) {
    TTreeMapNode* node = nullptr;
    bool container = false;
    {
        const TReadGuard read(core_.dataCache());
        const auto [level, row] = model_->rowOf(index.siblingAtColumn(0));
        node = level ? model_->list().liveNode(*level, row) : nullptr;
        // Read under the guard and kept in a flag, so that the node's contents are not needed once
        // the lock is released.
        container = node && node->getNode()->isContainer();
    }
    if (!node) {
        return nullptr;
    }
    core_.setSelection(node);
    // Remembered as already shown; otherwise the next tick would take the panel's own selection
    // for a change in the map and scroll the list to it.
    shownSelection_ = node;
    // The path to a selected container shapes the map's layout; a file only changes colours.
    core_.repaint(container);
    return node;
}

void TTreeListPanel::currentRowChanged(const QModelIndex& current) {
    // followMapSelection() moves the current row itself, and that signal must not be written back
    // to the map as a choice by the user. The current index is invalid when the selection was
    // cleared.
    if (!following_ && current.isValid()) {
        selectRow(current);
    }
}

void TTreeListPanel::rowEntered(const QModelIndex& index) {
    if (core_.isAnimating()) {
        return;
    }
    TTreeMapNode* node = nullptr;
    {
        const TReadGuard read(core_.dataCache());
        const auto [level, row] = model_->rowOf(index.siblingAtColumn(0));
        node = level ? model_->list().liveNode(*level, row) : nullptr;
    }
    // A row without a live element passes null, which takes the highlight off the map instead of
    // leaving it on the previous row's element.
    core_.setHover(node);
    core_.repaint(false);
}

void TTreeListPanel::sectionClicked(int column) {
    // A new column starts descending (largest first), names ascending; the same column turns.
    const TTreeList& list = model_->list();
    Qt::SortOrder order =
        column == static_cast<int>(TTreeListColumn::name) ? Qt::AscendingOrder : Qt::DescendingOrder;
    // Sorted by size descending, a click on Size turns to ascending, a click on Files starts
    // descending and a click on Name starts ascending.
    if (static_cast<int>(list.sortColumn()) == column) {
        order = list.sortDescending() ? Qt::AscendingOrder : Qt::DescendingOrder;
    }
    // Sets the arrow to the order chosen here, so that it agrees with the rows whatever the header
    // did on the click.
    treeView_->header()->setSortIndicator(column, order);
    model_->sort(column, order);
}

void TTreeListPanel::followMapSelection() {
    const TTreeMapNode* selection = nullptr;
    {
        const TReadGuard read(core_.dataCache());
        selection = core_.selection();
    }
    const void* top = model_->list().top().owner;
    // Nothing new, so the list stays where the user scrolled or collapsed it; this runs on every
    // tick. A different top counts as a change too, because the same selection then has to be
    // found among other rows.
    if (selection == shownSelection_ && top == shownTop_) {
        return;
    }
    shownSelection_ = selection;
    shownTop_ = top;
    following_ = true;
    const TTreeList::TRowRef found = model_->list().locate(const_cast<TTreeMapNode*>(selection));
    if (found.level) {
        const QModelIndex index = model_->indexOf(found.level, found.row);
        // Opens each ancestor from the nearest outwards, so that the row can be seen and scrolled
        // to. A row of the top level has no valid parent and skips the loop.
        for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) {
            treeView_->expand(parent);
        }
        treeView_->setCurrentIndex(index);
        treeView_->scrollTo(index);
    } else {
        // The selection has no row in this list, so no row may stay marked as if it were selected
        // in the map.
        treeView_->selectionModel()->clear();
    }
    following_ = false;
}

void TTreeListPanel::openElementMenu(const QModelIndex& index, const QPoint& screenPoint) {
    treeView_->setCurrentIndex(index);
    // Selected explicitly, because setCurrentIndex() sends no signal when the row is already
    // current, while the map's selection may have moved elsewhere. The menu acts on the view's
    // selection, so it opens only when that succeeded.
    if (selectRow(index) && hooks_.elementMenu) {
        hooks_.elementMenu(screenPoint);
    }
}

// True means the key is used up and the tree view does not see it; false leaves it to the view's
// own handling. An optional hook that is not set still uses up its key.
bool TTreeListPanel::keyPressed(int key, Qt::KeyboardModifiers modifiers) {
    // Digits and Enter on the numeric keypad carry this modifier; without it they count as bare
    // keys.
    modifiers &= ~Qt::KeypadModifier;
    const bool bare = modifiers == Qt::NoModifier;
    const QModelIndex current = treeView_->currentIndex();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!bare || !current.isValid()) {
            return false;
        }
        // If the element is gone there is no zoom, yet the key still counts as handled.
        if (selectRow(current)) {
            core_.zoomSelection();
            if (hooks_.zoomed) {
                hooks_.zoomed();
            }
        }
        return true;
    case Qt::Key_Backspace:
        if (!bare) {
            return false;
        }
        if (hooks_.goParent) {
            hooks_.goParent();
        }
        return true;
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
    case Qt::Key_4:
        if ((!bare && modifiers != Qt::ControlModifier) || !current.isValid()) {
            return false;
        }
        if (selectRow(current) && hooks_.tag) {
            // Qt's digit keys have consecutive codes, so Key_3 - Key_0 gives 3.
            hooks_.tag(key - Qt::Key_0);
        }
        return true;
    case Qt::Key_0:
        // Unlike the digits above, this needs no current row, because the hook is not given one.
        if (!bare && modifiers != Qt::ControlModifier) {
            return false;
        }
        if (hooks_.clearTags) {
            hooks_.clearTags();
        }
        return true;
    case Qt::Key_Menu:
    case Qt::Key_F10:
        // F10 counts only with Shift and the Menu key only without modifiers; plain F10 goes back
        // to the view.
        if ((key == Qt::Key_F10 ? modifiers != Qt::ShiftModifier : !bare) || !current.isValid()) {
            return false;
        }
        // There is no pointer position for a key, so the menu opens at the middle of the row;
        // visualRect() is in viewport coordinates and is mapped from there.
        openElementMenu(current, treeView_->viewport()->mapToGlobal(treeView_->visualRect(current).center()));
        return true;
    default:
        return false;
    }
}

bool TTreeListPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == treeView_->viewport() && event->type() == QEvent::Resize) {
        fitNameColumn(); // also when a scroll bar comes or goes
    }
    if (watched == treeView_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The result decides whether the event ends here or goes on to the tree view.
        return keyPressed(key->key(), key->modifiers());
    }
    // During an animation the hover is left alone, as in rowEntered(). The event itself is passed
    // on, so the view still does its own work on leaving.
    if (watched == treeView_->viewport() && event->type() == QEvent::Leave && !core_.isAnimating()) {
        core_.setHover(nullptr); // the highlight leaves the map with the pointer
        core_.repaint(false);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace voluscope
