// The start window on real temporary folders: typed, selected and dropped choices, the keys,
// the drive list's refreshes and its placement over the main window.
#include "windows/frmStart.h"

#include "support/recordingMessages.h"
#include "support/tempTree.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <filesystem>

using namespace voluscope;
using voluscope::testing::RecordingMessages;
using voluscope::testing::TempTree;

namespace {

// One recorded openView call. The defaulted equality compares all three strings, so a whole vector
// of calls can be checked with one EXPECT_EQ, order included.
struct OpenedView {
    std::string path;
    std::string caption;
    std::string filterText;
    bool operator==(const OpenedView&) const = default;
};

// A host that opens nothing and appends each request in the order it arrives, which is how the
// tests below see the opening order.
class RecordingHost final : public TStartWindowHost {
public:
    void openView(const std::string& path, const std::string& caption,
                  const std::string& filterText) override {
        opened.push_back({path, caption, filterText});
    }
    std::vector<OpenedView> opened;
};

// The caption comes from platform::driveCaption, so a test that spells out a caption such as
// "Label disk1 (...)" checks that function's format as well as the list.
platform::TDriveEntry drive(const std::string& mountPoint, const std::string& label,
                            platform::TDriveKind kind = platform::TDriveKind::fixed) {
    platform::TDriveEntry entry;
    entry.mountPoint = mountPoint;
    entry.label = label;
    entry.kind = kind;
    entry.caption = platform::driveCaption(label, mountPoint);
    return entry;
}

// A shown main window with a shown start window whose drives are `drives` (read on each refresh).
class StartWindowTest : public ::testing::Test {
protected:
    // Shows only the main window; each test calls showStart itself, after filling `drives` if it
    // needs any. The lambda captures this and reads the member on each call, so a test changes the
    // drive list simply by changing `drives`.
    StartWindowTest() {
        mainWindow.setGeometry(100, 80, 800, 600);
        mainWindow.show();
        start = new TfrmStart(host, &mainWindow, [this] { return drives; });
    }

    void showStart() { start->show(); }

    // Children are found by object name, so renaming one in the window makes findChild return null
    // and the tests that use it crash.
    QListWidget* list() const { return start->findChild<QListWidget*>("lstDrives"); }
    QLineEdit* field() const { return start->findChild<QLineEdit*>("path"); }
    QPushButton* startButton() const { return start->findChild<QPushButton*>("btnOpen"); }

    // Plays a drag by sending the enter and drop events straight to the window. The events hold
    // only a raw pointer to the mime data, so `data` has to outlive both. A failed ASSERT in here
    // leaves this helper, not the calling test.
    void drop(const QStringList& paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& path : paths) {
            urls.push_back(QUrl::fromLocalFile(path));
        }
        data->setUrls(urls);
        const QPoint where = start->rect().center();
        QDragEnterEvent enter(where, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(start, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(where, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(start, &dropped);
    }

    // Members are destroyed in reverse order: mainWindow goes first and deletes the start window
    // with it, while the host and the drive list that window refers to still exist. Keep
    // mainWindow below them.
    TempTree tree;
    RecordingMessages messages;
    RecordingHost host;
    std::vector<platform::TDriveEntry> drives;
    QWidget mainWindow;
    TfrmStart* start = nullptr; // owned by mainWindow
};

} // namespace

TEST_F(StartWindowTest, TypedPathsAreAllCheckedThenOpenedLastToFirst) {
    const std::string a = tree.makeFolder("a");
    const std::string b = tree.makeFolder("b");
    const std::string file = tree.makeFile("file.txt");
    const std::string missing = tree.path("missing");
    struct Case {
        std::string text;
        std::vector<std::string> opened; // in the order opened
        std::string badPath;             // the one message shown, or none
    };
    // Empty pieces are skipped, so a;;b opens b, then a, and ";;" does nothing at all. One bad
    // piece stops everything: a;missing does not open a. In missing;file both pieces are bad, yet
    // only the first gets a message. Blanks are not trimmed, so "a " is looked up as it stands.
    const Case cases[] = {
        {a + ";;" + b, {b, a}, ""},
        {a + ";" + missing, {}, missing},
        {missing + ";" + file, {}, missing},
        {a + " ;" + b, {}, a + " "},
        {";;", {}, ""},
    };
    for (const Case& c : cases) {
        host.opened.clear();
        // Messages pile up over the cases, so each case counts from the number shown before it.
        const size_t shown = messages.messages().size();
        // Needed in every round, because a case that opened something has hidden the window.
        showStart();
        field()->setText(QString::fromStdString(c.text));
        QTest::keyClick(field(), Qt::Key_Return);
        std::vector<OpenedView> expected;
        for (const std::string& path : c.opened) {
            // A typed path serves as its own caption, and the filter text is empty.
            expected.push_back({path, path, ""});
        }
        EXPECT_EQ(host.opened, expected) << c.text;
        EXPECT_EQ(start->isVisible(), c.opened.empty()) << c.text;
        EXPECT_EQ(field()->text().toStdString(), c.text) << "the field keeps its text";
        const auto all = messages.messages();
        ASSERT_EQ(all.size(), shown + (c.badPath.empty() ? 0 : 1)) << c.text;
        if (!c.badPath.empty()) {
            EXPECT_EQ(all.back().caption, "Bad Path");
            EXPECT_EQ(all.back().text, c.badPath + " is not a valid path");
        }
    }
}

// The counterpart of the blank case above: here the folder "a " is real, so the piece is valid as
// typed. The pieces are "a " and "a", and opening from the last gives "a" first.
TEST_F(StartWindowTest, APieceWithATrailingBlankOpensWhenSuchAFolderExists) {
    const std::string a = tree.makeFolder("a");
    const std::string blank = tree.makeFolder("a ");
    showStart();
    field()->setText(QString::fromStdString(a + " ;" + a));
    QTest::mouseClick(startButton(), Qt::LeftButton);
    EXPECT_EQ(host.opened, (std::vector<OpenedView>{{a, a, ""}, {blank, blank, ""}}));
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(StartWindowTest, SelectedDrivesOpenLastSelectedFirstWithTheirCaptions) {
    for (const char* name : {"disk1", "disk2", "disk3", "disk4"}) {
        // The comparison goes through std::string because == on two char pointers would compare
        // addresses, not text.
        drives.push_back(
            drive(tree.makeFolder(name), name == std::string("disk2") ? "" : std::string("Label ") + name));
    }
    showStart();
    ASSERT_EQ(list()->count(), 4);
    for (const int row : {0, 2, 3}) {
        list()->item(row)->setSelected(true);
    }
    // This text is no valid path, so if Enter in the list read the field, a Bad Path message would
    // appear and nothing would open.
    field()->setText("typed/text/Enter/in/the/list/leaves/alone");
    QTest::keyClick(list(), Qt::Key_Return);
    const std::vector<OpenedView> expected = {{drives[3].mountPoint, drives[3].caption, ""},
                                              {drives[2].mountPoint, drives[2].caption, ""},
                                              {drives[0].mountPoint, drives[0].caption, ""}};
    EXPECT_EQ(host.opened, expected);
    // The expected vector takes its captions from `drives`; this line pins the actual wording
    // once.
    EXPECT_EQ(expected.back().caption, "Label disk1 (" + drives[0].mountPoint + ")");
    EXPECT_FALSE(start->isVisible());
    EXPECT_TRUE(messages.messages().empty());

    // "Start" with an empty field starts the selection too; a drive gone since it was listed
    // shows one message and nothing opens.
    host.opened.clear();
    // The text typed above is still there after the window was hidden, and Start would take it
    // instead of the selection.
    field()->clear();
    showStart();
    // Removed only after the window is shown, and left in `drives`, so the row stays listed and
    // selected while its folder is gone.
    std::filesystem::remove(drives[2].mountPoint);
    QTest::mouseClick(startButton(), Qt::LeftButton);
    // Row 3 comes first in opening order and is still valid, so an empty list shows that every
    // selected path is checked before any is opened.
    EXPECT_TRUE(host.opened.empty());
    EXPECT_TRUE(start->isVisible());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text, drives[2].mountPoint + " is not a valid path");

    // Nothing selected: nothing happens.
    list()->clearSelection();
    QTest::mouseClick(startButton(), Qt::LeftButton);
    EXPECT_TRUE(host.opened.empty());
    EXPECT_TRUE(start->isVisible());
    EXPECT_EQ(messages.messages().size(), 1u);
}

// A drop replaces the field's text and joins the paths with ";", keeping the blank in "b b". It
// opens nothing by itself. One file among the dropped paths refuses the whole drop, so the good
// folder beside it is not taken either.
TEST_F(StartWindowTest, DroppedFoldersFillTheFieldAndADroppedFileKeepsIt) {
    const QString a = QString::fromStdString(tree.makeFolder("a"));
    const QString b = QString::fromStdString(tree.makeFolder("b b"));
    const QString file = QString::fromStdString(tree.makeFile("f.txt"));
    showStart();
    field()->setText("typed");
    drop({a, b});
    EXPECT_EQ(field()->text(), a + ";" + b);
    EXPECT_TRUE(host.opened.empty());
    EXPECT_TRUE(start->isVisible());

    drop({a, file});
    EXPECT_EQ(field()->text(), a + ";" + b);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "Bad Path");
    EXPECT_EQ(messages.messages()[0].text, file.toStdString() + " is not a valid path");
    EXPECT_TRUE(host.opened.empty());
}

// Escape is sent once to the field and once to the list, since either may have the keyboard focus
// and both have to pass it on to the window.
TEST_F(StartWindowTest, EscapeHidesAndShowingAgainKeepsTheTextAndTheSelection) {
    drives = {drive(tree.makeFolder("x"), "X"), drive(tree.makeFolder("y"), "")};
    showStart();
    field()->setText("some/path");
    list()->item(1)->setSelected(true);
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_FALSE(start->isVisible());
    showStart();
    QTest::keyClick(list(), Qt::Key_Escape);
    EXPECT_FALSE(start->isVisible());
    showStart();
    EXPECT_EQ(field()->text(), "some/path");
    EXPECT_TRUE(list()->item(1)->isSelected());
    EXPECT_TRUE(host.opened.empty());
}

TEST_F(StartWindowTest, TheListFollowsTheDrivesEverySecondReusingItemsByPosition) {
    drives = {drive(tree.makeFolder("x"), "Data"), drive(tree.makeFolder("y"), ""),
              drive(tree.makeFolder("z"), "", platform::TDriveKind::network)};
    showStart();
    ASSERT_EQ(list()->count(), 3);
    EXPECT_EQ(list()->item(0)->text().toStdString(), "Data (" + drives[0].mountPoint + ")");
    EXPECT_EQ(list()->item(1)->text().toStdString(), drives[1].mountPoint)
        << "no label: the mount point alone";
    EXPECT_FALSE(list()->item(2)->icon().isNull());
    list()->item(1)->setSelected(true);
    // Kept to compare addresses later: the same pointer after a refresh means the row was updated
    // in place, which is what lets its selection survive.
    const QListWidgetItem* second = list()->item(1);

    drives.pop_back();
    drives[0].caption = "Renamed (" + drives[0].mountPoint + ")";
    // Nothing calls the refresh here; the window's own timer has to do it. The count going from 3
    // to 2 is the sign that it ran, and the ten seconds only leave room for a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->count() == 2; }, 10000));
    EXPECT_EQ(list()->item(0)->text().toStdString(), drives[0].caption);
    EXPECT_EQ(list()->item(1), second);
    EXPECT_TRUE(list()->item(1)->isSelected());

    // Hidden, the list is left alone.
    start->hide();
    drives.clear();
    // Called directly rather than waited for. With `drives` empty a refresh would leave no rows,
    // so the 2 shows that a hidden window ignores the call.
    start->refreshDrives();
    EXPECT_EQ(list()->count(), 2);
}

TEST_F(StartWindowTest, CentresOnTheMainWindowAndGivesTheListTheFocus) {
    showStart();
    const QRect main = mainWindow.frameGeometry();
    const QRect own = start->frameGeometry();
    // Half the spare width goes on each side, in whole pixels. If the main frame starts at 100 and
    // is 800 wide, a start window 400 wide has its left edge at 100 + 200 = 300.
    EXPECT_EQ(own.left(), main.left() + (main.width() - own.width()) / 2);
    EXPECT_EQ(own.top(), main.top() + (main.height() - own.height()) / 2);
    EXPECT_EQ(start->windowTitle(), "Choose drives or type paths");
    // The window system may hand over the focus some time after show(), so this waits instead of
    // checking at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list()->hasFocus(); }, 10000));
}

TEST_F(StartWindowTest, ThePathButtonReplacesTheFieldWithTheChosenFolder) {
    const QString folder = QString::fromStdString(tree.makeFolder("chosen"));
    showStart();
    field()->setText("old;text");
    // The click returns with the folder dialog still open, so the test can drive it; a dialog run
    // modally with exec() would block here.
    QTest::mouseClick(start->findChild<QPushButton*>("btnPath"), Qt::LeftButton);
    auto* browser = start->findChild<QFileDialog*>("folderBrowser");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->windowTitle(), "Select folder to scan");
    browser->setDirectory(folder);
    browser->selectFile(folder);
    static_cast<QDialog*>(browser)->accept(); // QFileDialog::accept, through the public base
    EXPECT_EQ(field()->text(), folder);
    EXPECT_TRUE(host.opened.empty());
}

// Without the third constructor argument the window uses its own drive source, so this runs
// against the real mounts of the machine and assumes a system with a "/" root.
TEST(StartWindowDrives, ThisMachineListsTheRootButNoPseudoFileSystems) {
    RecordingHost host;
    QWidget mainWindow;
    mainWindow.show();
    auto* start = new TfrmStart(host, &mainWindow);
    start->show();
    const QListWidget* list = start->findChild<QListWidget*>("lstDrives");
    QStringList mountPoints;
    for (int row = 0; row < list->count(); ++row) {
        // The mount point is read from the item's user data, because the visible text may also
        // carry a label.
        mountPoints << list->item(row)->data(Qt::UserRole).toString();
    }
    EXPECT_TRUE(mountPoints.contains("/")) << mountPoints.join(' ').toStdString();
    for (const QString& mountPoint : mountPoints) {
        for (const QString system : {"/proc", "/sys", "/dev"}) {
            // The added slash limits the match to whole path parts: "/dev/shm" is refused, while a
            // mount at "/devices" would pass.
            EXPECT_FALSE(mountPoint == system || mountPoint.startsWith(system + "/"))
                << mountPoint.toStdString();
        }
    }
}
