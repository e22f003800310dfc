// The "Types" and "Largest files" panels beside a view's map, one above the other in a
// column of their own. Types: one row per file class of the settings with its colour swatch
// (the map's legend), "other" and "no extension", each with its extensions below it;
// choosing a row highlights its files in the map, "Filter to these" filters the view to
// them. Largest files: the first 100 files under the focus by size, disk size, newest or
// oldest modification; choosing a row selects its element in the map, the right button
// opens its element menu. Thin: the counting is TFocusSummaryWorker's, on its own thread.
#pragma once

#include "treemap/focusSummary.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QModelIndex;
class QPushButton;
class QSplitter;
class QStandardItemModel;
class QTreeView;

namespace voluscope {

class TFocusSummaryWorker;
class TViewCore;

class TSummaryPanels final : public QWidget {
    Q_OBJECT
public:
    // What the panels ask of the view window that holds them.
    struct THooks {
        // The element menu for the view's selection, which the panel made the row's element.
        std::function<void(const QPoint& screenPoint)> elementMenu;
        // Puts these name masks into the view's filter box (in place of its name masks) and
        // applies it.
        std::function<void(const std::vector<std::string>& masks)> filterToMasks;
    };

    TSummaryPanels(TViewCore& core, THooks hooks, QWidget* parent = nullptr);
    // Stops the worker before anything else goes.
    ~TSummaryPanels() override;

    // Which of the two panels show; the column hides when neither does. A shown panel
    // catches up at once.
    void setPanelsShown(bool types, bool largestFiles);
    bool typesShown() const;
    bool largestFilesShown() const;
    // The repaint tick's part: asks for a new summary when the view changed. User-interface
    // thread, no tree lock held.
    void tick();
    // The settings changed (classes, colours): counted again.
    void settingsChanged();
    // Shows the worker's last summary, when it is newer than what shows (the worker posts
    // this; tests call it after waiting for the worker).
    void showLatest();

    TFocusSummaryWorker& worker() { return *worker_; }
    QWidget* typesPanel() const { return typesPanel_; }
    QWidget* largestPanel() const { return largestPanel_; }
    QTreeView* typesView() const { return typesView_; }
    QTreeView* largestView() const { return largestView_; }
    QStandardItemModel* typesModel() const { return typesModel_; }
    QStandardItemModel* largestModel() const { return largestModel_; }
    QComboBox* largestOrder() const { return largestOrder_; }
    QPushButton* filterButton() const { return btnFilterToThese_; }
    // The summary shown; null before the first.
    const TFocusSummary* shownSummary() const { return shown_.get(); }

    // The width the column asks for beside the map (logical pixels; 0 for its own default).
    void setPreferredWidth(int width) { preferredWidth_ = width; }
    QSize sizeHint() const override;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void fillTypes();
    void fillLargest();
    // The table row of a Types index; null for none.
    const TFileTypeRow* typeRowAt(const QModelIndex& index) const;
    void typeRowChanged(const QModelIndex& current);
    void filterToThese();
    // Makes the file of a Largest files row the view's selection; false when it went.
    bool selectLargestRow(const QModelIndex& index);
    void openLargestMenu(const QPoint& point);
    TLargestOrder order() const;
    void updateVisibility();

    TViewCore& core_;
    THooks hooks_;
    std::shared_ptr<const TFocusSummary> shown_;
    uint64_t shownSerial_ = 0;
    bool filling_ = false; // rows change: the views' signals are not the user's
    int preferredWidth_ = 0;
    QSplitter* column_;
    QWidget* typesPanel_;
    QTreeView* typesView_;
    QStandardItemModel* typesModel_;
    QPushButton* btnFilterToThese_;
    QWidget* largestPanel_;
    QComboBox* largestOrder_;
    QTreeView* largestView_;
    QStandardItemModel* largestModel_;
    QLabel* lblLargestFocus_;
    std::unique_ptr<TFocusSummaryWorker> worker_; // last: stopped first
};

} // namespace voluscope
