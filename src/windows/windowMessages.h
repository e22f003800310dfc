// Message boxes for the desktop: the message service shows real dialogs on the
// user-interface thread; a message raised on a worker is posted there and shown later.
#pragma once

#include "util/messageService.h"

#include <QObject>

class QMessageBox;
class QWidget;

namespace voluscope {

// Makes `box` wide enough for its caption (the title bar's text, in a title font that may be
// larger than the box's, beside the title bar's buttons) whatever the length of its text.
void fitCaption(QMessageBox& box);

// Installed for its lifetime (the previous service comes back when it goes).
class TWindowMessages final : public QObject, public TMessageService {
    Q_OBJECT
public:
    TWindowMessages();
    ~TWindowMessages() override;

    // On the user-interface thread: a modal box over the active window, and the answer. On
    // any other thread: the box is posted and shown later; a question is answered No there,
    // so a worker never waits for the user and nothing is replaced or deleted unasked.
    TMessageAnswer showMessage(const std::string& caption, const std::string& text, TMessageButtons buttons,
                               TMessageIcon icon) override;

private:
    TMessageService* previous_;
};

} // namespace voluscope
