// Message boxes through QMessageBox, posted to the user-interface thread when raised elsewhere.
#include "windows/windowMessages.h"

#include <QApplication>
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
    const int answer = box.exec();
    if (buttons == TMessageButtons::ok) {
        return TMessageAnswer::ok;
    }
    return answer == QMessageBox::Yes ? TMessageAnswer::yes : TMessageAnswer::no;
}

} // namespace voluscope
