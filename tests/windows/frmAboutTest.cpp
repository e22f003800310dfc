// The about box (version, web address line) and help windows opened more than once.
#include "windows/frmAbout.h"

#include "support/temporarySettings.h"
#include "version.h"
#include "view/helpTexts.h"
#include "view/versionText.h"
#include "windows/frmHelp.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <gtest/gtest.h>

using namespace voluscope;

// The box is made with new and not deleted here: its parent, the stack object mainWindow, deletes
// it when the test ends.
TEST(AboutBox, ShowsVerAndTheVersionTheBuildWasGiven) {
    QWidget mainWindow;
    mainWindow.setGeometry(50, 50, 900, 700);
    mainWindow.show();
    auto* about = new TfrmAbout(&mainWindow);
    about->show();
    EXPECT_EQ(about->windowTitle(), "About Voluscope");
    const auto* version = about->findChild<QLabel*>("lblVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text().toStdString(), "ver. " + versionText(VOLUSCOPE_VERSION));
    EXPECT_EQ(std::string(VOLUSCOPE_VERSION).size(), versionText(VOLUSCOPE_VERSION).size())
        << "the build gives four numbers";
    EXPECT_TRUE(about->windowFlags() & Qt::WindowStaysOnTopHint);
    const QRect main = mainWindow.frameGeometry();
    // Centring goes by whole frames: for a main window 900 wide with its left edge at 50 and a box
    // 300 wide, 50 + (900 - 300) / 2 = 350.
    EXPECT_EQ(about->frameGeometry().left(),
              main.left() + (main.width() - about->frameGeometry().width()) / 2);

    QTest::mouseClick(about->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    EXPECT_FALSE(about->isVisible());
    EXPECT_EQ(about->result(), QDialog::Accepted);
}

TEST(AboutBox, TheWebAddressLineShowsOnlyWhenSetAndAClickOpensIt) {
    QWidget mainWindow;
    mainWindow.show();
    auto* about = new TfrmAbout(&mainWindow);
    // Changed after the box was built and before it is shown, so the address has to be read from
    // the settings at show time. Hiding and showing the same box again below relies on that too.
    voluscope::testing::TemporarySettings settings([](TConfig& config) { config.webAddress.clear(); });
    about->show();
    auto* url = about->findChild<QLabel*>("lblURL");
    ASSERT_NE(url, nullptr);
    EXPECT_FALSE(url->isVisible());
    about->hide();

    settings.set([](TConfig& config) { config.webAddress = "https://voluscope.example.org/"; });
    // The address goes to a slot taking a QUrl instead of the desktop's browser.
    QTextBrowser recorder;
    QDesktopServices::setUrlHandler("https", &recorder, "setSource");
    about->show();
    EXPECT_TRUE(url->isVisible());
    EXPECT_EQ(url->text(), "https://voluscope.example.org/");
    QTest::mouseClick(url, Qt::LeftButton);
    // The handler is registered for the whole process, so it is removed before recorder goes out
    // of scope and before another test opens an address.
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(recorder.source(), QUrl("https://voluscope.example.org/"));
}

TEST(HelpWindows, TaggingHelpTwiceGivesTwoIndependentWindows) {
    QWidget owner;
    owner.show();
    const QString text = QString::fromStdString(taggingHelpText());
    auto* first = new TfrmHelp(&owner, kTaggingHelpCaption, text);
    auto* second = new TfrmHelp(&owner, kTaggingHelpCaption, text);
    first->show();
    second->show();
    EXPECT_NE(first, second);
    EXPECT_EQ(second->windowTitle(), "File/Folder tagging help");
    // QPointer turns null when the window is destroyed, which tells destruction from mere hiding.
    // The wait runs the event loop, which a deferred deletion needs.
    const QPointer<TfrmHelp> closed(first);
    first->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, 10000)) << "a closed help window goes";
    EXPECT_TRUE(second->isVisible());
    // replace() edits in place, so it works on a copy. The window gives its text back with plain
    // newlines where the help text has CR LF.
    EXPECT_EQ(second->text(), QString(text).replace("\r\n", "\n"));
}
