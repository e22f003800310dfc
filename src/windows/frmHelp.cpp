// The help window: a read-only memo in the system's fixed-pitch font.
#include "windows/frmHelp.h"

#include <QAction>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace voluscope {

TfrmHelp::TfrmHelp(QWidget* owner, const QString& caption, const QString& text)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), memo_(new QPlainTextEdit(this)) {
    setObjectName("frmHelp");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    memo_->setObjectName("memo");
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QString lines = text;
    lines.replace("\r\n", "\n");
    memo_->setPlainText(lines);
    // Escape closes it, so that a keyboard user is not left with a window always on top.
    auto* close = new QAction(this);
    close->setShortcut(Qt::Key_Escape);
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memo_);
    // Wide enough for the longest help line in the fixed-pitch font, within reason.
    const QFontMetrics metrics(memo_->font());
    int widest = 0;
    for (const QString& line : lines.split('\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    resize(std::min(widest + 60, 900), std::min(metrics.lineSpacing() * (int(lines.count('\n')) + 4), 600));
}

QString TfrmHelp::text() const {
    return memo_->toPlainText();
}

void TfrmHelp::showEvent(QShowEvent* event) {
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->frameGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    QWidget::showEvent(event);
}

} // namespace voluscope
