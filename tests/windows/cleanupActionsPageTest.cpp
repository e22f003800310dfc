// The configuration dialog's "Actions" page: the built-in actions shown, an action added
// and edited with immediate effect, refused shortcuts, OK writing the file, Cancel.
#include "windows/cleanupActionsPage.h"
#include "config/configFile.h"
#include "configDialogSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "windowTestSupport.h"

using namespace voluscope;
using namespace voluscope::testing;

namespace {

// Looks a child up by type and object name, at any depth. A miss is recorded under the name looked
// for, but the test runs on and the caller receives null.
template <typename T>
T* control(const QWidget& dialog, const char* name) {
    T* found = dialog.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

} // namespace

// Rows of the list and entries of cleanupActions share one index, so item 2 on the page is
// cleanupActions[2] in the settings. The count is asserted first because item() gives null past
// the end.
TEST_F(ConfigDialogTest, TheActionsPageShowsTheBuiltInActionsAndHoldsDeletionToAsking) {
    TfrmConfig dialog(nullptr, host);
    auto* list = control<QListWidget>(dialog, "lstActions");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), "Open terminal here");
    EXPECT_EQ(list->item(2)->text(), "Delete permanently (off)");
    EXPECT_FALSE(control<QLineEdit>(dialog, "edtActionTitle")->isEnabled()) << "nothing selected";

    dialog.actionsPage()->selectAction(2);
    EXPECT_EQ(control<QLineEdit>(dialog, "edtActionCommand")->text(), "rm -r -f --one-file-system -- %p");
    EXPECT_FALSE(control<QCheckBox>(dialog, "chkActionEnabled")->isChecked());
    auto* ask = control<QCheckBox>(dialog, "chkActionAskFirst");
    EXPECT_TRUE(ask->isChecked());
    EXPECT_FALSE(ask->isEnabled()) << "permanent deletion always asks";

    control<QCheckBox>(dialog, "chkActionEnabled")->click();
    EXPECT_TRUE(getConfig()->cleanupActions[2].enabled) << "in effect at once";
    EXPECT_EQ(list->item(2)->text(), "Delete permanently");
    // Selecting the action and filling the edits must not count as a change; the click alone told
    // the views.
    EXPECT_EQ(host.applied.load(), 1);
}

// Builds one action through the page's controls and compares it as a whole, first in the published
// settings and then in the file that OK wrote. The steps depend on each other, since the edits and
// btnActionUp act on the action that btnAddAction left selected.
TEST_F(ConfigDialogTest, AnActionAddedOnThePageIsSavedByOkAndShortcutsOfTheViewAreRefused) {
    TfrmConfig dialog(nullptr, host);
    dialog.show();
    control<QTabWidget>(dialog, "pgcPages")->setCurrentIndex(5);
    control<QPushButton>(dialog, "btnAddAction")->click();
    auto* title = control<QLineEdit>(dialog, "edtActionTitle");
    // Without an active window Qt has no focus widget at all, and the check lets that case pass.
    EXPECT_TRUE(title->hasFocus() || !QApplication::focusWidget());
    title->clear();
    QTest::keyClicks(title, "Shrink");
    QTest::keyClicks(control<QLineEdit>(dialog, "edtActionCommand"), "gzip -- %p");
    control<QComboBox>(dialog, "cmbActionAppliesTo")->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it itself.
    emit control<QComboBox>(dialog, "cmbActionAppliesTo")->activated(0);
    control<QComboBox>(dialog, "cmbActionRefresh")->setCurrentIndex(1);
    emit control<QComboBox>(dialog, "cmbActionRefresh")->activated(1);
    control<QCheckBox>(dialog, "chkActionInTerminal")->click();

    auto* shortcut = control<QKeySequenceEdit>(dialog, "edtActionShortcut");
    auto* refusal = control<QLabel>(dialog, "lblShortcutRefusal");
    shortcut->setKeySequence(QKeySequence("Ctrl+2"));
    // Setting the sequence from code does not end an edit, so editingFinished is raised by hand to
    // have the shortcut checked.
    emit shortcut->editingFinished();
    EXPECT_EQ(refusal->text(), "Ctrl+2 is a tag key (1 to 4 and Ctrl+1 to Ctrl+4 tag, 0 clears)");
    EXPECT_TRUE(shortcut->keySequence().isEmpty()) << "the refused key is not kept";
    shortcut->setKeySequence(QKeySequence("Alt+Left"));
    emit shortcut->editingFinished();
    EXPECT_EQ(refusal->text(), "Alt+Left is a navigation key");
    shortcut->setKeySequence(QKeySequence("Ctrl+Shift+G"));
    emit shortcut->editingFinished();
    EXPECT_TRUE(refusal->text().isEmpty());

    ASSERT_EQ(getConfig()->cleanupActions.size(), 4u);
    TCleanupAction expected;
    expected.title = "Shrink";
    expected.command = "gzip -- %p";
    expected.appliesTo = TActionTarget::files;
    // No step above touches the asking box, so this is the value a new action starts with.
    expected.askFirst = true;
    expected.inTerminal = true;
    expected.refresh = TActionRefresh::rescanFolder;
    expected.shortcut = "Ctrl+Shift+G";
    EXPECT_EQ(getConfig()->cleanupActions[3], expected);

    // Order: the new action moves up before the deletion.
    control<QPushButton>(dialog, "btnActionUp")->click();
    EXPECT_EQ(getConfig()->cleanupActions[2].title, "Shrink");

    control<QPushButton>(dialog, "btnOK")->click();
    TConfig saved;
    // Reading into a separate TConfig checks the file itself; getConfig() would show the action
    // even if nothing had been written.
    ASSERT_TRUE(loadConfigFile(saved, path));
    ASSERT_EQ(saved.cleanupActions.size(), 4u);
    EXPECT_EQ(saved.cleanupActions[2], expected);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ConfigDialogTest, CancelBringsTheSavedActionsBack) {
    TfrmConfig dialog(nullptr, host);
    dialog.actionsPage()->selectAction(0);
    control<QPushButton>(dialog, "btnDeleteAction")->click();
    EXPECT_EQ(getConfig()->cleanupActions.size(), 2u);
    control<QPushButton>(dialog, "btnCancel")->click();
    // This test writes no file, so the saved state that Cancel returns to is the defaults.
    EXPECT_EQ(getConfig()->cleanupActions, defaultCleanupActions());
    EXPECT_EQ(control<QListWidget>(dialog, "lstActions")->count(), 3);
}
