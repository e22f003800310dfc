// Message boxes through QMessageBox, posted to the user-interface thread when raised elsewhere.
#include "windows/windowMessages.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

namespace voluscope {

namespace {

QMessageBox::Icon toQtIcon(TMessageIcon icon) {
    switch (icon) {
    case TMessageIcon::information:
        return QMessageBox::Information;
    case TMessageIcon::warning:
        return QMessageBox::Warning;
    case TMessageIcon::error:
        return QMessageBox::Critical;
    case TMessageIcon::question:
        return QMessageBox::Question;
    case TMessageIcon::none:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void fitCaption(QMessageBox& box) {
    // A message box sizes itself by its text alone, so a short text under a longer caption
    // cuts the caption off. Room for the caption and the title bar's buttons: a spacer
    // across the bottom row of the box's grid (the box ignores a minimum width).
    const int captionWidth = box.fontMetrics().horizontalAdvance(box.windowTitle());
    const int wanted = captionWidth * 3 / 2 + 16 * box.fontMetrics().averageCharWidth();
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

TWindowMessages::TWindowMessages() : previous_(setMessageService(this)) {}

TWindowMessages::~TWindowMessages() {
    setMessageService(previous_);
}

TMessageAnswer TWindowMessages::showMessage(const std::string& caption, const std::string& text,
                                            TMessageButtons buttons, TMessageIcon icon) {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, caption, text, icon] { showMessage(caption, text, TMessageButtons::ok, icon); },
            Qt::QueuedConnection);
        return buttons == TMessageButtons::ok ? TMessageAnswer::ok : TMessageAnswer::no;
    }
    QMessageBox box(toQtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                    buttons == TMessageButtons::ok ? QMessageBox::Ok : (QMessageBox::Yes | QMessageBox::No),
                    QApplication::activeWindow());
    fitCaption(box);
    // Above every window of the program: the log console or a help window, which may lie over
    // the window that asked, must not hide the one box that waits for an answer.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    const int answer = box.exec();
    if (buttons == TMessageButtons::ok) {
        return TMessageAnswer::ok;
    }
    return answer == QMessageBox::Yes ? TMessageAnswer::yes : TMessageAnswer::no;
}

} // namespace voluscope
