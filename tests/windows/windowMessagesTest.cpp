// Message boxes of the desktop: a box is wide enough for its caption however short its text.
#include "windows/windowMessages.h"

#include <QMessageBox>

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
