// The "Actions" page of the configuration dialog: the list of cleanup actions in menu
// order and the controls of the selected one. The page keeps its own copy of the list;
// every edit by the user changes it and emits changed(), and the dialog stores it.
#pragma once

#include "config/cleanupAction.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace voluscope {

class TCleanupActionsPage final : public QWidget {
    Q_OBJECT
public:
    explicit TCleanupActionsPage(QWidget* parent = nullptr);

    // Shows `actions`, none selected. Emits nothing.
    void setActions(const std::vector<TCleanupAction>& actions);
    const std::vector<TCleanupAction>& actions() const { return actions_; }
    // The index of the selected action, or -1; selecting shows it in the controls.
    int selectedAction() const;
    void selectAction(int index);

signals:
    // The user changed the list or an action.
    void changed();

private:
    void fillList();
    void showSelected();
    // Copies the controls into the selected action and tells the dialog.
    void storeSelected();
    void shortcutEdited();
    void addClicked();
    void deleteClicked();
    void moveClicked(int step);

    std::vector<TCleanupAction> actions_;
    bool showing_ = false; // the controls are being set: their signals change nothing
    QListWidget* lstActions_;
    QLineEdit* edtTitle_;
    QLineEdit* edtCommand_;
    QComboBox* cmbAppliesTo_;
    QCheckBox* chkEnabled_;
    QCheckBox* chkAskFirst_;
    QCheckBox* chkInTerminal_;
    QCheckBox* chkViaShell_;
    QComboBox* cmbRefresh_;
    QKeySequenceEdit* edtShortcut_;
    QLabel* lblShortcutRefusal_;
    QPushButton* btnAdd_;
    QPushButton* btnDelete_;
    QPushButton* btnUp_;
    QPushButton* btnDown_;
};

} // namespace voluscope
