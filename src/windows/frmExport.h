// The export dialog: writes the focus subtree of a view window to a text file through an
// export configuration, with a live preview, progress and cancel, and manages the stored
// configurations (save, delete, import, export). The rules without widgets live in
// export/exportFields.h, the run in export/exportJob.h.
#pragma once

#include "config/exportConfig.h"
#include "export/exportFields.h"
#include "export/exportJob.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;

namespace voluscope {

class TfrmView;
class TViewCore;

// What the dialog asks a file dialog for. Paths are the file system's bytes.
struct TFileDialogRequest {
    std::string caption;
    std::string filter;        // Qt form: "Text file (*.txt)"; several joined by ";;"
    std::string defaultSuffix; // given to a typed name without extension; may be empty
    std::string proposedName;  // the name proposed (save dialog); may be empty
};

class TfrmExport final : public QDialog {
    Q_OBJECT
public:
    // Builds the dialog: built-in configurations listed, first entry selected, editing
    // area hidden, progress bar hidden.
    explicit TfrmExport(QWidget* parent);
    // Stops a running export and waits for it.
    ~TfrmExport() override;

    // The main window's "Export to file": prepareFor(view), then the dialog shows modally.
    // Returns once it is closed and no export runs.
    void openFor(TfrmView& view);
    // Everything of an opening but the modal loop (tests show the dialog themselves): the
    // view to export from now on and the configuration list filled again from the stored
    // configurations, keeping the selected description (and the fields, when that entry is
    // unchanged). Only a weak reference to the window is kept: a view closed meanwhile
    // makes previews empty and exports refuse with a message, writing nothing.
    void prepareFor(TfrmView& view);

    // The preview: the preview buffer now, the preview edit 300 ms after the last call.
    // Nothing happens while the dialog is hidden or an export runs.
    void runPreview();
    bool isBusy() const { return busy_; }
    QString statusText() const;
    // Actions by object name ("actExport", "actSaveConfig", ...).
    QAction* action(const QString& name) const;

    // Seams for the dialogs a test cannot drive: each returns the chosen path (empty on
    // Cancel) or the entered text (nothing on Cancel). The defaults show real dialogs.
    std::function<std::string(const TFileDialogRequest&)> saveFileDialog;
    std::function<std::string(const TFileDialogRequest&)> openFileDialog;
    std::function<std::optional<std::string>(const std::string& caption, const std::string& prompt,
                                             const std::string& proposed)>
        inputText;

public slots:
    // While an export runs, the dialog stays open: closing asks the export to stop and
    // closes once it has.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void createActions();
    void createControls();
    void createTemplateMenu();
    void addMenuEntries(QMenu* menu, const std::vector<TTemplateMenuEntry>& entries);
    void insertTemplateText(const QString& caption);

    void actExportExecute();
    void actSaveConfigExecute();
    void actDeleteConfigExecute();
    void actImportConfigExecute();
    void actExportConfigExecute();
    void actConfigExecute(bool down);

    // Lists the stored configurations (see exportConfigList) with `wanted` selected and
    // fills the fields from the selection, unless `keepFields` and the selected entry
    // equals the one selected before.
    void fillConfigList(const std::string& wanted, bool keepFields = false);
    void configSelected();
    TExportConfigPtr selectedConfig() const;
    std::string selectedDescription() const;
    TExportFields fields() const;
    void setFields(const TExportFields& fields);
    TExportConfig configFromFields() const;
    void setBusy(bool busy);
    void applyControlStates();
    void setStatus(const QString& text);
    void showPreviewNow();
    void exportFinished(const TExportResult& result);
    // The view's core while its window exists and is not closing; null otherwise.
    TViewCore* liveView() const;

    QPointer<TfrmView> view_;
    std::vector<TExportConfigPtr> configs_;
    TExportConfigPtr shownConfig_; // the entry the fields were last filled from
    std::string previewBuffer_;
    bool previewFound_ = false; // the last preview found an element
    bool busy_ = false;
    bool closeAfterRun_ = false;
    bool filling_ = false; // fields being set from a configuration: no preview per field
    QString statusBeforeRun_;
    TExportJob job_;

    QAction* actExport_;
    QAction* actSaveConfig_;
    QAction* actDeleteConfig_;
    QAction* actImportConfig_;
    QAction* actExportConfig_;
    QAction* actConfig_;
    QAction* separator1_ = nullptr;
    QAction* separator2_ = nullptr;
    QToolBar* tbExport_ = nullptr;
    QWidget* pnlTop_ = nullptr;
    QWidget* pnlConfigBar_ = nullptr;
    QComboBox* cmbConfig_ = nullptr;
    QTabWidget* pcConfig_ = nullptr;
    QLineEdit* edtPreferredFileName_ = nullptr;
    QLineEdit* edtPreferredFileExtension_ = nullptr;
    QComboBox* cmbBlockSorting_ = nullptr;
    QComboBox* cmbFineSorting_ = nullptr;
    QCheckBox* chkDescending_ = nullptr;
    QPlainTextEdit* memHeader_ = nullptr;
    QPlainTextEdit* memDetail_ = nullptr;
    QPlainTextEdit* memFooter_ = nullptr;
    QSplitter* splitter_ = nullptr;
    int splitterHandleWidth_ = 0;
    QPlainTextEdit* memPreview_ = nullptr;
    QProgressBar* pbExport_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    QTimer* tmrPreview_ = nullptr;
    QMenu* pmTemplate_ = nullptr;
};

} // namespace voluscope
