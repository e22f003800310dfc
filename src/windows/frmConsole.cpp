// The log console window over the log's queue of formatted lines.
#include "windows/frmConsole.h"

#include "config/config.h"
#include "util/log.h"
#include "view/windowPlacement.h"

#include <QAction>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace voluscope {

TfrmConsole::TfrmConsole(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), edtLog_(new QPlainTextEdit(this)),
      actCut_(new QAction("Cut log", this)), updateTimer_(new QTimer(this)) {
    setObjectName("frmConsole");
    setWindowTitle("Log Console");
    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName("ToolBar1");
    toolBar->setFixedHeight(45);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    actCut_->setObjectName("actCut");
    actCut_->setToolTip("Cut log");
    toolBar->addAction(actCut_);
    connect(actCut_, &QAction::triggered, this, &TfrmConsole::actCutExecute);

    edtLog_->setObjectName("edtLog");
    edtLog_->setReadOnly(true);
    edtLog_->setLineWrapMode(QPlainTextEdit::NoWrap);
    edtLog_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edtLog_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edtLog_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The text drops its oldest lines itself beyond the limit.
    edtLog_->setMaximumBlockCount(kConsoleMaxLines);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(edtLog_);
    resize(538, 342 + 45);

    updateTimer_->setObjectName("updateTimer");
    updateTimer_->setInterval(700);
    connect(updateTimer_, &QTimer::timeout, this, &TfrmConsole::updateTimerTimer);
    updateTimer_->start();
}

void TfrmConsole::updateTimerTimer() {
    const std::vector<std::string> lines = takePendingLines();
    if (lines.empty()) {
        return;
    }
    // One append for the whole batch keeps a burst of thousands of lines cheap; only the
    // last kConsoleMaxLines can survive it, so the rest are not even added.
    const size_t first = lines.size() > kConsoleMaxLines ? lines.size() - kConsoleMaxLines : 0;
    QString batch;
    for (size_t i = first; i < lines.size(); ++i) {
        if (i != first) {
            batch += '\n';
        }
        batch += QString::fromStdString(lines[i]);
    }
    edtLog_->appendPlainText(batch);
    if (getConfig()->logPopup && !isVisible()) {
        show();
    }
    // The text's cursor went to the end of the appended text: the start of the new line is
    // what shows, with its level and time, never the end of a long line.
    QTextCursor cursor = edtLog_->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfBlock);
    edtLog_->setTextCursor(cursor);
    edtLog_->horizontalScrollBar()->setValue(0);
}

void TfrmConsole::showEvent(QShowEvent* event) {
    const QWidget* mainWindow = parentWidget();
    const std::string& stored = getConfig()->logConsoleGeometry;
    if (!placed_ && !stored.empty() &&
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(stored)))) {
        placed_ = true;
    }
    if (!placed_ && mainWindow && mainWindow->isVisible()) {
        placed_ = true;
        const QRect main = mainWindow->frameGeometry();
        const QRect screen = mainWindow->screen()->availableGeometry();
        // Before the window manager frames this window its frame is unknown: the main
        // window's frame tells how much it adds.
        const QSize frame = size() + (main.size() - mainWindow->geometry().size());
        const TPlacementRect place =
            placeBeside({main.x(), main.y(), main.width(), main.height()}, frame.width(), frame.height(),
                        {screen.x(), screen.y(), screen.width(), screen.height()});
        // The client area goes where the frame's top-left plus the frame's own border and title
        // put it (a frame position is not honoured before the frame exists).
        const QPoint border = mainWindow->geometry().topLeft() - main.topLeft();
        setGeometry(QRect(QPoint(place.left, place.top) + border, size()));
    }
    QWidget::showEvent(event);
}

void TfrmConsole::actCutExecute() {
    edtLog_->clear();
}

} // namespace voluscope
