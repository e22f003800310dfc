// The help windows: each request opens another window with the exact text, read-only.
#include "windows/frmHelp.h"
#include "view/helpTexts.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace voluscope;

TEST(HelpWindow, ShowsTheTextReadOnlyInAFixedPitchFontAndSeveralCanBeOpen) {
    QWidget owner;
    owner.resize(600, 500);
    owner.show();
    // Both windows belong to owner, a stack object, so Qt deletes them when owner is destroyed and
    // the test deletes nothing itself.
    auto* first = new TfrmHelp(&owner, kFilteringHelpCaption, QString::fromStdString(filteringHelpText()));
    auto* second = new TfrmHelp(&owner, kFilteringHelpCaption, QString::fromStdString(filteringHelpText()));
    first->show();
    second->show();
    EXPECT_EQ(owner.findChildren<TfrmHelp*>().size(), 2);
    EXPECT_EQ(first->windowTitle(), "Filtering help");
    const QStringList lines = first->text().split('\n');
    ASSERT_EQ(lines.size(), 61);
    // The comparison is exact, so text() must hand back plain '\n' breaks: a '\r' left at a line's
    // end would fail here.
    EXPECT_EQ(lines.first(), "By file name");
    EXPECT_EQ(lines[31], "        Same as by file name, but prepend with '\\' (backslash) (|).");
    EXPECT_EQ(lines.last(), "Please read the User Manual for more information");
    auto* memo = first->findChild<QPlainTextEdit*>("memo");
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    // font() holds what was asked for and QFontInfo what the system really gave. Either one being
    // fixed pitch is enough.
    EXPECT_TRUE(memo->font().fixedPitch() || QFontInfo(memo->font()).fixedPitch());
    EXPECT_TRUE(first->windowFlags() & Qt::WindowStaysOnTopHint);

    const QString tagging = QString::fromStdString(taggingHelpText());
    EXPECT_EQ(tagging.count("\r\n"), 13) << "14 lines joined with CR LF, none after the last";
    EXPECT_FALSE(tagging.endsWith("\n"));
}

TEST(HelpWindow, EscapeClosesIt) {
    QWidget owner;
    owner.show();
    // QPointer turns null when the window is deleted, so the test can ask about it afterwards
    // without touching freed memory.
    QPointer<TfrmHelp> help =
        new TfrmHelp(&owner, kTaggingHelpCaption, QString::fromStdString(taggingHelpText()));
    help->show();
    QApplication::setActiveWindow(help);
    // The key goes to the text box, where the user's focus would be, so Escape has to work from
    // there too.
    QTest::keyClick(help->findChild<QPlainTextEdit*>("memo"), Qt::Key_Escape);
    // A deletion asked for with deleteLater waits as a posted event. No event loop runs here, so
    // it is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(help.isNull()) << "closed and gone";
}
