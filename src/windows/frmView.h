// A view window: one scanned root as a treemap inside the main window's document area. The
// widgets (filter panel, progress line, share bar, drawing area, "Closing..." panel, timers)
// sit over a TViewCore, which does the work; this class only wires events to it and shows
// what it reports.
#pragma once

#include "view/viewCore.h"
#include "view/viewHost.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QProgressBar;
class QPushButton;
class QTimer;

namespace voluscope {

class TDataCache;
class TPaintBox32;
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
};

class TfrmView final : public QWidget, public TViewHost {
    Q_OBJECT
public:
    // A view of `path` shown as `caption` (the path when empty) with `filterText` in its
    // filter box. It starts surveying once the event loop runs; a path that is no folder
    // shows "Bad Path" and closes the view.
    TfrmView(TViewWindowOwner& owner, const std::string& path, const std::string& caption,
             const std::string& filterText, TDataCache& cache, QWidget* parent = nullptr);
    // Stops the view's threads and releases its treemap and its hold on the root.
    ~TfrmView() override;

    TViewCore& core() { return *core_; }
    const TViewCore& core() const { return *core_; }
    // The display name: the caption, or the path.
    QString displayName() const;
    // The sub-window that frames this view in the main window, or null before it is added.
    QMdiSubWindow* subWindow() const;
    QAction* actViewMenuItem() const { return actViewMenuItem_; }
    QLineEdit* edtFilter() const { return edtFilter_; }
    QPushButton* btnFilter() const { return btnFilter_; }
    TPaintBox32* pnlGraph() const { return pnlGraph_; }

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

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void actStartSurveying();
    void drawingAreaResized();
    void animationTimerTimer();
    void updateDrawingAreaVisibility();
    void closeWindow();

    TViewWindowOwner& owner_;
    std::unique_ptr<TViewCore> core_;
    std::atomic<bool> drawingAreaHidden_{true};
    bool surveyStarted_ = false;
    QLabel* label1_;
    QLineEdit* edtFilter_;
    QPushButton* btnFilter_;
    QProgressBar* progress_;
    QLabel* lblProgress_;
    QProgressBar* percentShown_;
    TPaintBox32* pnlGraph_;
    QLabel* pnlClosing_;
    QTimer* repaintTimer_;
    QTimer* scanningMessageTimer_;
    QTimer* animationTimer_;
    QAction* actViewMenuItem_;
};

} // namespace voluscope
