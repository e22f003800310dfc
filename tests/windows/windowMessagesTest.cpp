// Message boxes of the desktop: a box is wide enough for its caption however short its text.
#include "windows/windowMessages.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace voluscope;

TEST(WindowMessages, ABoxIsWideEnoughForItsCaption) {
    for (const char* text :
         {"x", "Filter contains errors:\n  Bad size or date specifier\nPlease check and resubmit."}) {
        QMessageBox box(QMessageBox::Warning, "Filter Consistency Check", text, QMessageBox::Ok);
        fitCaption(box);
        box.show();
        const int captionWidth = box.fontMetrics().horizontalAdvance(box.windowTitle());
        EXPECT_GE(box.width(), captionWidth * 3 / 2) << text;
        EXPECT_FALSE(box.iconPixmap().isNull()) << "the warning icon";
        EXPECT_GE(box.width(), box.fontMetrics().horizontalAdvance("Please check and resubmit.")) << text;
        box.hide();
    }
}

// The box waits for an answer above every window of the program (the log console or a help
// window may lie over the window that asked).
TEST(WindowMessages, ABoxStaysAboveTheProgramsOtherWindows) {
    TWindowMessages messages;
    bool shown = false;
    bool onTop = false;
    QTimer::singleShot(50, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                shown = true;
                onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                box->accept();
            }
        }
    });
    messages.showMessage("Filter Consistency Check", "Filter contains errors", TMessageButtons::ok,
                         TMessageIcon::warning);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(onTop);
}
