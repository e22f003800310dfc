// The view window: widgets and timers wired to the view core.
#include "windows/frmView.h"

#include "util/messageService.h"
#include "windows/paintBox32.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace voluscope {

namespace {

constexpr int kScanningMessageTickMs = 100;

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TfrmView::TfrmView(TViewWindowOwner& owner, const std::string& path, const std::string& caption,
                   const std::string& filterText, TDataCache& cache, QWidget* parent)
    : QWidget(parent), owner_(owner),
      core_(std::make_unique<TViewCore>(path, caption, filterText, cache, *this)),
      label1_(new QLabel("   Filter ", this)), edtFilter_(new QLineEdit(this)),
      btnFilter_(new QPushButton("&Filter", this)), progress_(new QProgressBar(this)),
      lblProgress_(new QLabel(":::progress:::", this)), percentShown_(new QProgressBar(this)),
      pnlGraph_(new TPaintBox32(core_->buffer(), this)), pnlClosing_(new QLabel("Closing...", this)),
      repaintTimer_(new QTimer(this)), scanningMessageTimer_(new QTimer(this)),
      animationTimer_(new QTimer(this)), actViewMenuItem_(new QAction(this)) {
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

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(percentShown_);
    body->addWidget(pnlGraph_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlFilter);
    layout->addLayout(body, 1);

    pnlClosing_->setObjectName("pnlClosing");
    pnlClosing_->setAlignment(Qt::AlignCenter);
    pnlClosing_->setFixedSize(113, 25);
    pnlClosing_->setStyleSheet("background: white; color: black; border: 1px solid black;");
    pnlClosing_->hide();

    connect(edtFilter_, &QLineEdit::textEdited, this, [this] { btnFilter_->setEnabled(true); });
    connect(edtFilter_, &QLineEdit::returnPressed, this, &TfrmView::applyFilter);
    connect(btnFilter_, &QPushButton::clicked, this, &TfrmView::applyFilter);
    connect(pnlGraph_, &TPaintBox32::resized, this, &TfrmView::drawingAreaResized);

    repaintTimer_->setObjectName("repaintTimer");
    connect(repaintTimer_, &QTimer::timeout, this, &TfrmView::repaintTimerTimer);
    scanningMessageTimer_->setObjectName("scanningMessageTimer");
    scanningMessageTimer_->setInterval(kScanningMessageTickMs);
    connect(scanningMessageTimer_, &QTimer::timeout, this, [this] { core_->scanningMessageTick(); });
    animationTimer_->setObjectName("animationTimer");
    connect(animationTimer_, &QTimer::timeout, this, &TfrmView::animationTimerTimer);

    actViewMenuItem_->setObjectName("actViewMenuItem");
    actViewMenuItem_->setText(displayName());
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
    setWindowTitle(fromUtf8(core_->windowCaption()));
    // Surveying starts from the event loop, once the window has its place and size.
    QTimer::singleShot(0, this, &TfrmView::actStartSurveying);
    repaintTimer_->start();
    scanningMessageTimer_->start();
}

TfrmView::~TfrmView() {
    repaintTimer_->stop();
    animationTimer_->stop();
    // The core stops the workers first: none may post to this window once it is gone.
    core_.reset();
    owner_.removeViewMenuItem(actViewMenuItem_);
}

QString TfrmView::displayName() const {
    return actViewMenuItem_ ? actViewMenuItem_->text() : QString();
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
    if (core_->startSurveying()) {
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
    statusChanged();
    owner_.viewActivated(this);
}

void TfrmView::activated() {
    if (core_->root()) {
        core_->repaint(true);
    }
    owner_.viewActivated(this);
}

void TfrmView::applySettings() {
    core_->applySettings();
    repaintTimer_->setInterval(core_->repaintIntervalMs());
}

void TfrmView::repaintTimerTimer() {
    updateDrawingAreaVisibility();
    const int32_t interval = core_->repaintTick();
    if (repaintTimer_->interval() != interval) {
        repaintTimer_->setInterval(interval);
    }
}

void TfrmView::drawingAreaResized() {
    pnlClosing_->move((width() - pnlClosing_->width()) / 2, (height() - pnlClosing_->height()) / 2);
    const QSize size = pnlGraph_->deviceSize();
    if (size.width() <= 0 || size.height() <= 0) {
        return;
    }
    core_->resizeBuffer(size.width(), size.height());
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
            statusChanged();
            owner_.viewActivated(this);
        },
        Qt::QueuedConnection);
}

void TfrmView::viewActivated() {
    owner_.viewActivated(this);
}

void TfrmView::statusChanged() {
    const TProgressLine line = core_->progressLine();
    progress_->setVisible(line.visible);
    progress_->setValue(line.position);
    const QString text = fromUtf8(line.text);
    if (lblProgress_->text() != text) {
        lblProgress_->setText(text);
    }
    const QString caption = fromUtf8(core_->windowCaption());
    if (windowTitle() != caption) {
        setWindowTitle(caption);
        if (QMdiSubWindow* frame = subWindow()) {
            frame->setWindowTitle(caption);
        }
    }
    const int shown = core_->percentShown();
    if (percentShown_->value() != shown) {
        percentShown_->setValue(shown);
    }
    pnlGraph_->setCursor(core_->isFiltering() ? Qt::BusyCursor : Qt::ArrowCursor);
}

void TfrmView::bufferPainted() {
    pnlGraph_->update();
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
    pnlClosing_->move((width() - pnlClosing_->width()) / 2, (height() - pnlClosing_->height()) / 2);
}

} // namespace voluscope
