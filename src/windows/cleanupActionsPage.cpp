// The configuration dialog's page of cleanup actions.
#include "windows/cleanupActionsPage.h"

#include "view/cleanupCommand.h"
#include "windows/qtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace voluscope {

namespace {

// The combo boxes' entries, in the order of the enumerations.
const char* const kTargetTexts[] = {"Files", "Folders", "Files and folders"};
const char* const kRefreshTexts[] = {"Nothing", "Rescan the element's folder",
                                     "Let the watch show the change"};

// An action that is switched off stays in the list, marked with "(off)".
QString listText(const TCleanupAction& action) {
    return fromUtf8(action.title) + (action.enabled ? QString() : QString(" (off)"));
}

} // namespace

TCleanupActionsPage::TCleanupActionsPage(QWidget* parent)
    : QWidget(parent), lstActions_(new QListWidget), edtTitle_(new QLineEdit), edtCommand_(new QLineEdit),
      cmbAppliesTo_(new QComboBox), chkEnabled_(new QCheckBox("&Enabled")),
      chkAskFirst_(new QCheckBox("As&k before running (names the element and its size)")),
      chkInTerminal_(new QCheckBox("Run in a &terminal")),
      chkViaShell_(
          new QCheckBox("Run through the s&hell: the element is \"$1\", its name \"$2\", its folder \"$3\"")),
      cmbRefresh_(new QComboBox), edtShortcut_(new QKeySequenceEdit), lblShortcutRefusal_(new QLabel),
      btnAdd_(new QPushButton("Add actio&n")), btnDelete_(new QPushButton("De&lete selected action")),
      btnUp_(new QPushButton("Move &up")), btnDown_(new QPushButton("Move do&wn")) {
    setObjectName("tabActions");
    lstActions_->setObjectName("lstActions");
    lstActions_->setSelectionMode(QAbstractItemView::SingleSelection);
    lstActions_->setMinimumSize(180, 160);
    edtTitle_->setObjectName("edtActionTitle");
    edtCommand_->setObjectName("edtActionCommand");
    edtCommand_->setToolTip("Split into arguments like a command line; then %p becomes the full path, %n the "
                            "name, %d the folder that holds it (%% a %), each inside its own argument");
    // Wide enough for a typical long command in the current font, with a few spaces to spare.
    edtCommand_->setMinimumWidth(
        edtCommand_->fontMetrics().horizontalAdvance("rm -r -f --one-file-system -- %p   "));
    cmbAppliesTo_->setObjectName("cmbActionAppliesTo");
    for (const char* text : kTargetTexts) {
        cmbAppliesTo_->addItem(text);
    }
    chkEnabled_->setObjectName("chkActionEnabled");
    chkAskFirst_->setObjectName("chkActionAskFirst");
    chkInTerminal_->setObjectName("chkActionInTerminal");
    chkViaShell_->setObjectName("chkActionViaShell");
    cmbRefresh_->setObjectName("cmbActionRefresh");
    for (const char* text : kRefreshTexts) {
        cmbRefresh_->addItem(text);
    }
    edtShortcut_->setObjectName("edtActionShortcut");
    lblShortcutRefusal_->setObjectName("lblShortcutRefusal");
    btnAdd_->setObjectName("btnAddAction");
    btnDelete_->setObjectName("btnDeleteAction");
    btnUp_->setObjectName("btnActionUp");
    btnDown_->setObjectName("btnActionDown");

    auto* form = new QFormLayout;
    form->addRow("T&itle", edtTitle_);
    form->addRow("&Command", edtCommand_);
    auto* placeholders = new QLabel("%p full path, %n name, %d its folder; never read by a shell");
    placeholders->setObjectName("lblPlaceholders");
    form->addRow(QString(), placeholders);
    form->addRow("&Applies to", cmbAppliesTo_);
    form->addRow(QString(), chkEnabled_);
    form->addRow(QString(), chkAskFirst_);
    form->addRow(QString(), chkInTerminal_);
    form->addRow(QString(), chkViaShell_);
    form->addRow("A&fterwards", cmbRefresh_);
    form->addRow("Sh&ortcut", edtShortcut_);
    form->addRow(QString(), lblShortcutRefusal_);

    auto* row = new QHBoxLayout;
    row->addWidget(lstActions_, 1);
    row->addLayout(form, 2);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {btnAdd_, btnDelete_, btnUp_, btnDown_}) {
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);

    connect(lstActions_, &QListWidget::currentRowChanged, this, [this] { showSelected(); });
    // textEdited, like activated below, reports only what the user does, not values set by
    // showSelected().
    connect(edtTitle_, &QLineEdit::textEdited, this, &TCleanupActionsPage::storeSelected);
    connect(edtCommand_, &QLineEdit::textEdited, this, &TCleanupActionsPage::storeSelected);
    for (QComboBox* box : {cmbAppliesTo_, cmbRefresh_}) {
        connect(box, &QComboBox::activated, this, &TCleanupActionsPage::storeSelected);
    }
    // toggled also fires when showSelected() sets a box, which is why storeSelected() has to test
    // `showing_`.
    for (QCheckBox* box : {chkEnabled_, chkAskFirst_, chkInTerminal_, chkViaShell_}) {
        connect(box, &QCheckBox::toggled, this, &TCleanupActionsPage::storeSelected);
    }
    // The shortcut has its own handler because it can be refused; storeSelected() leaves it alone.
    connect(edtShortcut_, &QKeySequenceEdit::editingFinished, this, &TCleanupActionsPage::shortcutEdited);
    connect(btnAdd_, &QPushButton::clicked, this, &TCleanupActionsPage::addClicked);
    connect(btnDelete_, &QPushButton::clicked, this, &TCleanupActionsPage::deleteClicked);
    connect(btnUp_, &QPushButton::clicked, this, [this] { moveClicked(-1); });
    connect(btnDown_, &QPushButton::clicked, this, [this] { moveClicked(1); });
    // No row exists yet, so this blanks and disables the controls.
    showSelected();
}

// fillList() tries to keep the former row, which means nothing in a new list, so the selection is
// dropped afterwards.
void TCleanupActionsPage::setActions(const std::vector<TCleanupAction>& actions) {
    actions_ = actions;
    fillList();
    selectAction(-1);
}

// The range test matters while `actions_` and the list widget differ in length, as between a
// deletion and the refilling of the list.
int TCleanupActionsPage::selectedAction() const {
    const int row = lstActions_->currentRow();
    return row >= 0 && row < static_cast<int>(actions_.size()) ? row : -1;
}

// setCurrentRow() signals only a change of row. The direct call refreshes the controls when the
// row number stays the same but another action now stands there.
void TCleanupActionsPage::selectAction(int index) {
    lstActions_->setCurrentRow(index);
    showSelected();
}

void TCleanupActionsPage::fillList() {
    const bool wasShowing = std::exchange(showing_, true);
    // Read before clear(), which drops the current row.
    const int row = lstActions_->currentRow();
    lstActions_->clear();
    for (const TCleanupAction& action : actions_) {
        lstActions_->addItem(listText(action));
    }
    // Keeps the row number, or takes the last row if the list became shorter: row 2 with two
    // actions left becomes 1. An empty list gives -1, no selection.
    lstActions_->setCurrentRow(std::min(row, static_cast<int>(actions_.size()) - 1));
    showing_ = wasShowing;
}

void TCleanupActionsPage::showSelected() {
    // The former value is put back at the end instead of false, so that a call from within
    // fillList() does not lift the guard its caller still needs.
    const bool wasShowing = std::exchange(showing_, true);
    const int index = selectedAction();
    // Without a selection a default action fills the controls with neutral values.
    const TCleanupAction shown = index >= 0 ? actions_[static_cast<size_t>(index)] : TCleanupAction{};
    edtTitle_->setText(fromUtf8(shown.title));
    edtCommand_->setText(fromUtf8(shown.command));
    cmbAppliesTo_->setCurrentIndex(static_cast<int>(shown.appliesTo));
    // With nothing selected the box is clear, whatever a default action holds.
    chkEnabled_->setChecked(index >= 0 && shown.enabled);
    chkAskFirst_->setChecked(shown.asksFirst());
    chkInTerminal_->setChecked(shown.inTerminal);
    chkViaShell_->setChecked(shown.viaShell);
    cmbRefresh_->setCurrentIndex(static_cast<int>(shown.refresh));
    edtShortcut_->setKeySequence(
        QKeySequence::fromString(fromUtf8(shown.shortcut), QKeySequence::PortableText));
    // A refusal concerns the last shortcut typed, not the action shown now.
    lblShortcutRefusal_->clear();
    const bool any = index >= 0;
    // "Add" is left out because it needs no selection; "Ask before running" follows its own rule
    // below.
    for (QWidget* control :
         std::initializer_list<QWidget*>{edtTitle_, edtCommand_, cmbAppliesTo_, chkEnabled_, chkInTerminal_,
                                         chkViaShell_, cmbRefresh_, edtShortcut_, btnDelete_}) {
        control->setEnabled(any);
    }
    // Permanent deletion always asks.
    chkAskFirst_->setEnabled(any && shown.builtIn != TBuiltInAction::deletePermanently);
    btnUp_->setEnabled(index > 0);
    // Of three actions, the one at index 2 cannot move down, as 2 + 1 is not below 3.
    btnDown_->setEnabled(any && index + 1 < static_cast<int>(actions_.size()));
    showing_ = wasShowing;
}

void TCleanupActionsPage::storeSelected() {
    const int index = selectedAction();
    // While showSelected() is filling the controls, some still hold the values of the action shown
    // before; storing now would mix the two.
    if (showing_ || index < 0) {
        return;
    }
    TCleanupAction& action = actions_[static_cast<size_t>(index)];
    action.title = toUtf8(edtTitle_->text());
    action.command = toUtf8(edtCommand_->text());
    // The combo index is cast straight to the enumeration, so the entries' order decides what is
    // stored.
    action.appliesTo = static_cast<TActionTarget>(cmbAppliesTo_->currentIndex());
    action.enabled = chkEnabled_->isChecked();
    // A disabled box shows what asksFirst() answers, not a choice of the user, so the stored
    // `askFirst` is kept.
    if (chkAskFirst_->isEnabled()) {
        action.askFirst = chkAskFirst_->isChecked();
    }
    action.inTerminal = chkInTerminal_->isChecked();
    action.viaShell = chkViaShell_->isChecked();
    action.refresh = static_cast<TActionRefresh>(cmbRefresh_->currentIndex());
    // The list shows the title and the "(off)" mark, both of which may just have changed.
    lstActions_->item(index)->setText(listText(action));
    emit changed();
}

void TCleanupActionsPage::shortcutEdited() {
    const int index = selectedAction();
    if (showing_ || index < 0) {
        return;
    }
    // The portable form is used for storing and reading alike, so the text does not depend on the
    // user's language.
    const std::string shortcut = toUtf8(edtShortcut_->keySequence().toString(QKeySequence::PortableText));
    const std::string refusal = shortcutRefusal(shortcut);
    // An accepted shortcut has an empty refusal, which also removes an earlier message.
    lblShortcutRefusal_->setText(fromUtf8(refusal));
    if (!refusal.empty()) {
        // The field returns to the stored shortcut while the message stays visible. `showing_`
        // keeps signals from this from being taken for an edit.
        const bool wasShowing = std::exchange(showing_, true);
        edtShortcut_->setKeySequence(QKeySequence::fromString(
            fromUtf8(actions_[static_cast<size_t>(index)].shortcut), QKeySequence::PortableText));
        showing_ = wasShowing;
        return;
    }
    actions_[static_cast<size_t>(index)].shortcut = shortcut;
    emit changed();
}

void TCleanupActionsPage::addClicked() {
    TCleanupAction action;
    action.title = "New action";
    action.appliesTo = TActionTarget::both;
    action.askFirst = true;
    actions_.push_back(std::move(action));
    fillList();
    // The row exists only after fillList(), so the new action can be selected only now.
    selectAction(static_cast<int>(actions_.size()) - 1);
    emit changed();
    edtTitle_->setFocus();
    // With the whole title selected, the user's typing replaces the placeholder name.
    edtTitle_->selectAll();
}

void TCleanupActionsPage::deleteClicked() {
    const int index = selectedAction();
    if (index < 0) {
        return;
    }
    actions_.erase(actions_.begin() + index);
    // The row number is kept, so the following action becomes selected, or the new last one if the
    // last was deleted.
    fillList();
    // Called directly so that the controls are also blanked when the list has become empty.
    showSelected();
    emit changed();
}

void TCleanupActionsPage::moveClicked(int step) {
    const int index = selectedAction();
    const int target = index + step;
    // `index` needs its own test: with no selection, -1 plus a step of 1 gives target 0, which
    // looks valid.
    if (index < 0 || target < 0 || target >= static_cast<int>(actions_.size())) {
        return;
    }
    std::swap(actions_[static_cast<size_t>(index)], actions_[static_cast<size_t>(target)]);
    fillList();
    // fillList() kept the old row, where the neighbour now stands; the selection has to follow the
    // moved action, so that repeated clicks carry it further.
    selectAction(target);
    emit changed();
}

} // namespace voluscope
