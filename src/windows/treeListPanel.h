// The "Tree" panel beside a view's map: a tree view over the view's tree list, in step with
// the map. Choosing a row selects its element in the map, the map's selection chooses the
// row, the list's top follows the focus, hovering a row highlights the element; Enter zooms,
// Backspace goes up, the digits tag and the menu key opens the element menu on the current
// row. Thin: the rows and their changes are TTreeList's, what a command does is the view's.
#pragma once

#include <QWidget>

#include <functional>

class QModelIndex;
class QTreeView;

namespace voluscope {

class TTreeListItemModel;
class TTreeMapNode;
class TViewCore;

class TTreeListPanel final : public QWidget {
    Q_OBJECT
public:
    // What the panel asks of the view window that holds it; each acts on the view's
    // selection, which the panel has made the current row's element before.
    struct THooks {
        std::function<void(const QPoint& screenPoint)> elementMenu;
        std::function<void(int key)> tag; // keys 1 to 4
        std::function<void()> clearTags;  // key 0
        std::function<void()> goParent;   // Backspace
        std::function<void()> zoomed;     // Enter changed the focus
    };

    TTreeListPanel(TViewCore& core, THooks hooks, QWidget* parent = nullptr);
    ~TTreeListPanel() override;

    QTreeView* treeView() const { return treeView_; }
    TTreeListItemModel& model() { return *model_; }
    // The repaint tick's part: the rows follow the treemap and the focus, the current row the
    // map's selection. User-interface thread, no tree lock held.
    void tick();
    // The width the panel asks for beside the map (logical pixels; 0 for its own default).
    void setPreferredWidth(int width) { preferredWidth_ = width; }
    QSize sizeHint() const override;
    // What every column needs at its fitted width, with the scroll bar.
    int naturalWidth() const { return naturalWidth_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the live element of `index` the view's selection and repaints the map; null when
    // the row's element went meanwhile.
    TTreeMapNode* selectRow(const QModelIndex& index);
    void currentRowChanged(const QModelIndex& current);
    void rowEntered(const QModelIndex& index);
    void sectionClicked(int column);
    void followMapSelection();
    void openElementMenu(const QModelIndex& index, const QPoint& screenPoint);
    bool keyPressed(int key, Qt::KeyboardModifiers modifiers);
    // Sets every column's width from the font and remembers what they need together.
    void fitColumns();
    // Gives the name column the room the other shown columns leave, at least a readable width.
    void fitNameColumn();

    TViewCore& core_;
    THooks hooks_;
    TTreeListItemModel* model_;
    QTreeView* treeView_;
    int preferredWidth_ = 0;
    int naturalWidth_ = 0; // every column at its fitted width, with the scroll bar
    // What the list last showed of the map (compared, never dereferenced).
    const void* shownSelection_ = nullptr;
    const void* shownTop_ = nullptr;
    bool following_ = false; // the list follows the map: its own signals are not the user's
    bool ticking_ = false;
};

} // namespace voluscope
