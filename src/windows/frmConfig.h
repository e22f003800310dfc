// The configuration dialog: edits the settings with immediate effect. Every
// change of a control (but "Mouse hover", "Mouse trail" and the default view style, which
// wait for the next store) builds a new settings object from the one in force, the
// controls and the dialog's own list of file classes, publishes it and has the host make
// every open view take it. OK stores and writes the file; Cancel reloads the file and
// gives the views the saved settings back. User-interface thread only.
//
// How the dialog and the views share settings:
// - Retired settings and their ramps. Settings objects are immutable and shared; a view
//   paints from its own snapshot, and TViewCore::applySettings forgets the cached ramps of
//   its treemap and takes the new snapshot under the tree's write lock. An old object (a
//   Cancel's, or one holding a deleted class) is freed when its last holder lets go, so no
//   view can paint with a freed ramp, and after applySettingsToViews none holds one of a
//   retired object at its next repaint.
// - Deleting a file class stores the controls and tells the views, so the class's files
//   take their colour without it at once. Renaming one publishes the new description (the
//   settings in force and a later save see it) without telling the views: descriptions are
//   not painted.
// - "Mouse hover", "Mouse trail" and the default view style have no handler of their own:
//   their state goes with the next store (any other change, OK, or Cancel's reload).
#pragma once

#include "config/config.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QTabWidget;
class QVBoxLayout;

namespace voluscope {

class TCleanupActionsPage;
class TColorPanel;

// What the dialog needs of the main window.
class TConfigDialogHost {
public:
    virtual ~TConfigDialogHost() = default;
    // Every open view re-reads the published settings (TViewCore::applySettings) and
    // repaints with them.
    virtual void applySettingsToViews() = 0;
};

class TfrmConfig final : public QDialog {
    Q_OBJECT
public:
    // The dialog over `parent` (centred on it), showing the settings in force. The main
    // window shows it with exec().
    TfrmConfig(QWidget* parent, TConfigDialogHost& host);
    ~TfrmConfig() override;

    // Publishes a copy of the settings in force with every control and the dialog's file
    // classes copied in (proportionsFactor and the ramps recomputed), then has the host
    // apply it to the views.
    void storeControls();
    // Sets every control and the class list from the settings in force; the sliders clamp.
    // Runs on every show.
    void showControls();
    // Refills the class list from the dialog's file classes; nothing selected afterwards.
    void fillClassList();
    // Shows the selected class in the edits and the "Class color" panel, or empties and
    // disables them (and "Delete selected file class") when none is selected.
    void showSelectedClass();

    // The dialog's file classes, in list order (what the next storeControls publishes).
    const std::vector<TFileGroup>& fileGroups() const { return fileGroups_; }
    // The index in fileGroups() of the class selected in the list, or -1.
    int selectedClass() const;

    // The "Actions" page: the cleanup actions (what the next storeControls publishes).
    TCleanupActionsPage* actionsPage() const { return pgActions_; }

    // Asks the user for a colour starting at `initial` (0x00BBGGRR); empty when cancelled.
    // The system colour dialog by default; tests put their own answer here.
    std::function<std::optional<uint32_t>(QWidget* parent, uint32_t initial)> chooseColor;

public slots:
    // OK: store, save (a failure has shown "Error saving configuration:"), close either way.
    void accept() override;
    // Cancel, Escape: reload the file, show and store it (the views go back), close.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A change handler: stores unless the controls are being set by showControls.
    void controlChanged();
    void flatColorClicked(TColorPanel* panel);
    void classColorClicked();
    void descriptionEdited(const QString& text);
    void extensionsEdited(const QString& text);
    void addClassClicked();
    void deleteClassClicked();
    // Selects the entry of class `index` (or none for -1) and shows it.
    void selectClass(int index);

    QSlider* addSlider(QVBoxLayout* page, const char* name, const QString& caption, int minimum, int maximum,
                       const QString& low, const QString& high, int tickInterval = 0);
    QCheckBox* addBox(QVBoxLayout* page, const char* name, const QString& caption, bool stores = true);
    TColorPanel* addFlatColor(QVBoxLayout* page, const char* name, const QString& caption);

    TConfigDialogHost& host_;
    // Set while showControls sets the controls: the change handlers do nothing then.
    bool loading_ = false;
    std::vector<TFileGroup> fileGroups_;

    QTabWidget* pgcPages_ = nullptr;
    QSlider* trkFontSize_ = nullptr;
    QSlider* trkMinElementSize_ = nullptr;
    QSlider* trkProportions_ = nullptr;
    QSlider* trkInitialDetailLevel_ = nullptr;
    QCheckBox* chkShowFreeSpace_ = nullptr;
    QCheckBox* chkShowUnknownSpace_ = nullptr;
    QCheckBox* chkSorting_ = nullptr;
    QSlider* trkZoomTime_ = nullptr;
    QCheckBox* chkRealZoom_ = nullptr;
    QSlider* trkRefreshDelay_ = nullptr;
    QCheckBox* chkDuzoDezavu_ = nullptr;
    QCheckBox* chkScanADS_ = nullptr;
    QCheckBox* chkKeepTooltip_ = nullptr;
    QCheckBox* chkTooltipDateTime_ = nullptr;
    QCheckBox* chkTooltipAge_ = nullptr;
    QCheckBox* chkFlashWindow_ = nullptr;
    QCheckBox* chkLogPopup_ = nullptr;
    QCheckBox* chkLogWarning_ = nullptr;
    QCheckBox* chkLogDebug_ = nullptr;
    QCheckBox* chkLogDebugFine_ = nullptr;
    QSlider* trkLevelContrast_ = nullptr;
    QSlider* trkBorderContrast_ = nullptr;
    QSlider* trkHaloLevels_ = nullptr;
    QCheckBox* chkMouseHover_ = nullptr;
    QCheckBox* chkDropShadow_ = nullptr;
    QCheckBox* chkMouseTrail_ = nullptr;
    QListWidget* lstDefaultStyle_ = nullptr;
    TColorPanel* clrDrive_ = nullptr;
    TColorPanel* clrFolder_ = nullptr;
    TColorPanel* clrFile_ = nullptr;
    TColorPanel* clrFree_ = nullptr;
    TColorPanel* clrUnknown_ = nullptr;
    QListWidget* lstFileClasses_ = nullptr;
    QLineEdit* edtDescription_ = nullptr;
    QLineEdit* edtExtensions_ = nullptr;
    TColorPanel* clrClass_ = nullptr;
    QPushButton* btnAddClass_ = nullptr;
    QPushButton* btnDeleteClass_ = nullptr;
    TCleanupActionsPage* pgActions_ = nullptr;
    QPushButton* btnOK_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
};

} // namespace voluscope
