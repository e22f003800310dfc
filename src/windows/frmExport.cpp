// The export dialog's widgets, its actions and the hand-over of the export to a worker.
#include "windows/frmExport.h"

#include "cache/dataCache.h"
#include "config/config.h"
#include "export/exportConfigFile.h"
#include "export/exportConfigs.h"
#include "util/messageService.h"
#include "view/viewCore.h"
#include "windows/frmView.h"
#include "windows/iconResources.h"
#include "windows/qtText.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <sys/stat.h>

// At global scope on purpose: Q_INIT_RESOURCE declares the initialiser AUTORCC generates for
// exportIcons.qrc in the enclosing namespace, which must be the global one.
static bool registerExportIcons() {
    // Returns a value so that exportIcon can call it from the initialiser of a static local, which
    // ties the registration to the first icon asked for.
    Q_INIT_RESOURCE(exportIcons);
    return true;
}

namespace voluscope {

namespace {

// The static local is initialised on the first call and not again, so the icon resources are
// registered before projectIcon looks for a name in them.
QIcon exportIcon(const char* name) {
    static const bool registered = registerExportIcons();
    (void)registered;
    return projectIcon(QString::fromLatin1(name));
}

// lstat looks at the entry itself and does not follow a link, so a symbolic link whose target is
// gone still counts as existing and brings up the overwrite question. Any failure of the call, not
// just a missing entry, gives false.
bool pathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The dialog's element: the focus of a view core that the caller keeps alive (see
// TExportJob::start).
class ViewSource final : public TExportSource {
public:
    explicit ViewSource(TViewCore* view) : view_(view) {}
    // Null stands for "nothing to export": no view, a closing one (liveView gives null for it) or
    // a view without a root record.
    TNodeProxy* exportLock() override {
        return view_ && view_->rootRecord() ? view_->rootRecord()->getProxy() : nullptr;
    }
    // Does not test view_ for null, so it may be called only once exportLock has returned a proxy.
    const TTreeMapNode* exportFocus() override { return view_->focus(); }

private:
    TViewCore* view_;
};

// Runs the modal file dialog for both directions. The result is empty when the user cancels, which
// the callers take as the end of their action; otherwise it is the first selected file.
std::string showFileDialog(QWidget* parent, const TFileDialogRequest& request, bool save) {
    QFileDialog dialog(parent, fromUtf8(request.caption));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile lets the user type a name that does not exist yet, which saving needs; ExistingFile
    // refuses one for opening.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The dialog asks its own overwrite question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // One string carries several filters, parted by two semicolons: "Text (*.txt);;XML (*.xml)"
    // becomes two entries. An empty string leaves the dialog's default filter.
    if (!request.filter.empty()) {
        dialog.setNameFilters(fromUtf8(request.filter).split(QStringLiteral(";;")));
    }
    dialog.setDefaultSuffix(fromUtf8(request.defaultSuffix));
    if (!request.proposedName.empty()) {
        dialog.selectFile(fromUtf8(request.proposedName));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    // encodeName gives the bytes the file system uses, so the path can go to lstat as it is,
    // unlike the UTF-8 texts elsewhere in the dialog.
    return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

} // namespace

TfrmExport::TfrmExport(QWidget* parent)
    : QDialog(parent), actExport_(new QAction(this)), actSaveConfig_(new QAction(this)),
      actDeleteConfig_(new QAction(this)), actImportConfig_(new QAction(this)),
      actExportConfig_(new QAction(this)), actConfig_(new QAction(this)) {
    setObjectName("frmExport");
    setWindowTitle(exportTexts::caption);
    setMinimumSize(500, 400);
    resize(640, 520);
    // The actions reach the file dialogs and the text prompt through these three members, so an
    // answer can be supplied without opening a window.
    saveFileDialog = [this](const TFileDialogRequest& request) {
        return showFileDialog(this, request, true);
    };
    openFileDialog = [this](const TFileDialogRequest& request) {
        return showFileDialog(this, request, false);
    };
    // Cancel gives nullopt, while OK on an empty edit gives an empty string.
    inputText = [this](const std::string& caption, const std::string& prompt,
                       const std::string& proposed) -> std::optional<std::string> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, fromUtf8(caption), fromUtf8(prompt),
                                                   QLineEdit::Normal, fromUtf8(proposed), &ok);
        return ok ? std::optional<std::string>(toUtf8(text)) : std::nullopt;
    };
    // The order matters: the tool bar takes the actions, and filling the list needs the combo box
    // and the edits to exist. The previews this sets off return at once because the dialog is not
    // visible yet.
    createActions();
    createControls();
    createTemplateMenu();
    fillConfigList("");
    // Called directly because the action starts unchecked: setting it to false would emit no
    // toggled signal, and the editing area would stay visible.
    actConfigExecute(false);
    applyControlStates();
}

TfrmExport::~TfrmExport() {
    // The worker's callbacks capture this, so the run has to be over before the members go. Asking
    // for the abort first keeps the wait short; calls still queued for this object are dropped by
    // Qt when it is destroyed.
    job_.requestAbort();
    job_.wait();
}

void TfrmExport::createActions() {
    const struct {
        QAction* action;
        const char* name;
        const char* caption;
        const char* hint;
        const char* image;
    } actions[] = {
        {actExport_, "actExport", "Export", "Export to file", "gear_run"},
        {actSaveConfig_, "actSaveConfig", "Save configuration", "Store current configuration", "config_save"},
        {actDeleteConfig_, "actDeleteConfig", "Delete configuration", "Delete current configuration",
         "config_delete"},
        {actImportConfig_, "actImportConfig", "Import configuration", "Import configuration from file",
         "config_import"},
        {actExportConfig_, "actExportConfig", "Export configuration", "Export configuration to file",
         "config_export"},
        {actConfig_, "actConfig", "Configure", "Edit configuration", nullptr},
    };
    for (const auto& entry : actions) {
        // The object names are the keys by which action() finds these entries, so a changed name
        // changes what callers can look up.
        entry.action->setObjectName(entry.name);
        entry.action->setText(entry.caption);
        entry.action->setToolTip(entry.hint);
        entry.action->setStatusTip(entry.hint);
        if (entry.image) {
            entry.action->setIcon(exportIcon(entry.image));
        }
    }
    actConfig_->setCheckable(true);
    // Alt letters on the captioned buttons (a tool button shows the icon text, which keeps
    // the marker), free of the dialog's other letters.
    actExport_->setIconText("&Export");
    actSaveConfig_->setIconText("&Save configuration");
    actDeleteConfig_->setIconText("Dele&te configuration");
    connect(actExport_, &QAction::triggered, this, &TfrmExport::actExportExecute);
    connect(actSaveConfig_, &QAction::triggered, this, &TfrmExport::actSaveConfigExecute);
    connect(actDeleteConfig_, &QAction::triggered, this, &TfrmExport::actDeleteConfigExecute);
    connect(actImportConfig_, &QAction::triggered, this, &TfrmExport::actImportConfigExecute);
    connect(actExportConfig_, &QAction::triggered, this, &TfrmExport::actExportConfigExecute);
    // Connected to toggled rather than triggered, so the slot receives the new checked state as
    // its argument and also follows a setChecked from code.
    connect(actConfig_, &QAction::toggled, this, &TfrmExport::actConfigExecute);
}

void TfrmExport::createControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Tool bar: Export | save, delete | import, export configuration.
    tbExport_ = new QToolBar(this);
    tbExport_->setObjectName("tbExport");
    tbExport_->setIconSize(QSize(24, 24));
    tbExport_->addAction(actExport_);
    separator1_ = tbExport_->addSeparator();
    separator1_->setObjectName("sepConfig1");
    tbExport_->addAction(actSaveConfig_);
    tbExport_->addAction(actDeleteConfig_);
    separator2_ = tbExport_->addSeparator();
    separator2_->setObjectName("sepConfig2");
    tbExport_->addAction(actImportConfig_);
    tbExport_->addAction(actExportConfig_);
    // The tool buttons are created by the tool bar when an action is added, so they can be named
    // and styled only after the addAction calls above.
    const struct {
        QAction* action;
        const char* name;
        bool caption;
    } buttons[] = {{actExport_, "btnExport", true},
                   {actSaveConfig_, "btnSaveConfig", true},
                   {actDeleteConfig_, "btnDeleteConfig", true},
                   {actImportConfig_, "btnImportConfig", false},
                   {actExportConfig_, "btnExportConfig", false}};
    for (const auto& button : buttons) {
        if (auto* widget = qobject_cast<QToolButton*>(tbExport_->widgetForAction(button.action))) {
            widget->setObjectName(button.name);
            widget->setToolButtonStyle(button.caption ? Qt::ToolButtonTextBesideIcon
                                                      : Qt::ToolButtonIconOnly);
            widget->setFocusPolicy(Qt::TabFocus); // Tab reaches them, Space presses them
        }
    }
    layout->addWidget(tbExport_);

    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName("splitter");
    splitter_->setChildrenCollapsible(false);
    // Read while the handle still has the style's own width: actConfigExecute(false) sets it to 0
    // later in the constructor, and this value is what brings it back.
    splitterHandleWidth_ = splitter_->handleWidth();
    layout->addWidget(splitter_, 1);

    // Top part: the configuration bar and the editing area.
    pnlTop_ = new QWidget(splitter_);
    pnlTop_->setObjectName("pnlTop");
    auto* top = new QVBoxLayout(pnlTop_);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    pnlConfigBar_ = new QWidget(pnlTop_);
    pnlConfigBar_->setObjectName("pnlConfigBar");
    auto* bar = new QHBoxLayout(pnlConfigBar_);
    bar->setContentsMargins(6, 4, 6, 4);
    auto* lblConfiguration = new QLabel("&Configuration", pnlConfigBar_);
    lblConfiguration->setObjectName("lblConfiguration");
    auto* btnConfig = new QToolButton(pnlConfigBar_);
    btnConfig->setObjectName("btnConfig");
    btnConfig->setDefaultAction(actConfig_);
    cmbConfig_ = new QComboBox(pnlConfigBar_);
    cmbConfig_->setObjectName("cmbConfig");
    cmbConfig_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lblConfiguration->setBuddy(cmbConfig_);
    bar->addWidget(lblConfiguration);
    bar->addWidget(btnConfig);
    bar->addWidget(cmbConfig_, 1);
    top->addWidget(pnlConfigBar_);
    // Runs when the selection changes by hand; fillConfigList blocks this signal while it rebuilds
    // the list and calls configSelected itself.
    connect(cmbConfig_, &QComboBox::currentIndexChanged, this, &TfrmExport::configSelected);

    pcConfig_ = new QTabWidget(pnlTop_);
    pcConfig_->setObjectName("pcConfig");
    top->addWidget(pcConfig_, 1);

    auto* tsGlobal = new QWidget(pcConfig_);
    tsGlobal->setObjectName("tsGlobal");
    auto* form = new QFormLayout(tsGlobal);
    edtPreferredFileName_ = new QLineEdit(tsGlobal);
    edtPreferredFileName_->setObjectName("edtPreferredFileName");
    edtPreferredFileExtension_ = new QLineEdit(tsGlobal);
    edtPreferredFileExtension_->setObjectName("edtPreferredFileExtension");
    edtPreferredFileExtension_->setToolTip("Example: TextFile|*.txt");
    cmbBlockSorting_ = new QComboBox(tsGlobal);
    cmbBlockSorting_->setObjectName("cmbBlockSorting");
    // fields() and setFields() pass the index of the entry unchanged, so the order is part of the
    // meaning: "Folders first" is 2. Inserting an entry before another would shift the values. The
    // same holds for the fine sorting below.
    cmbBlockSorting_->addItems({"It doesn't matter", "Files first", "Folders first"});
    cmbFineSorting_ = new QComboBox(tsGlobal);
    cmbFineSorting_->setObjectName("cmbFineSorting");
    cmbFineSorting_->addItems({"It doesn't matter", "Sort by size", "Sort by name"});
    chkDescending_ = new QCheckBox("&Descending", tsGlobal);
    chkDescending_->setObjectName("chkDescending");
    form->addRow("Preferred file &name", edtPreferredFileName_);
    form->addRow("Preferred file e&xtension", edtPreferredFileExtension_);
    form->addRow("&Block sorting", cmbBlockSorting_);
    form->addRow("&Fine sorting", cmbFineSorting_);
    form->addRow(QString(), chkDescending_);
    pcConfig_->addTab(tsGlobal, "Global parameters");
    // The sorting controls change the exported text and so renew the preview. The file name and
    // extension edits have no such connection.
    connect(cmbBlockSorting_, &QComboBox::currentIndexChanged, this, [this] { runPreview(); });
    connect(cmbFineSorting_, &QComboBox::currentIndexChanged, this, [this] { runPreview(); });
    connect(chkDescending_, &QCheckBox::toggled, this, [this] { runPreview(); });

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The pages are added in this order behind "Global parameters", which gives Header index 1,
    // Detail 2 and Footer 3. insertTemplateText relies on these indices.
    const struct {
        QPlainTextEdit** edit;
        const char* name;
        const char* page;
        const char* pageName;
    } templates[] = {{&memHeader_, "memHeader", "Header", "tsHeader"},
                     {&memDetail_, "memDetail", "Detail", "tsDetail"},
                     {&memFooter_, "memFooter", "Footer", "tsFooter"}};
    for (const auto& entry : templates) {
        auto* page = new QWidget(pcConfig_);
        page->setObjectName(entry.pageName);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        auto* edit = new QPlainTextEdit(page);
        edit->setObjectName(entry.name);
        edit->setToolTip("Right click for options");
        edit->setFont(fixed);
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        // pmTemplate_ is created after the controls, by createTemplateMenu; the lambda reads the
        // member when the user clicks, so it must not be captured by value here.
        connect(edit, &QPlainTextEdit::customContextMenuRequested, this,
                [this, edit](const QPoint& at) { pmTemplate_->popup(edit->mapToGlobal(at)); });
        connect(edit, &QPlainTextEdit::textChanged, this, [this] {
            // setFields fills the three edits one after another. Without this test each of them
            // would start a preview from half-filled fields.
            if (!filling_) {
                runPreview();
            }
        });
        pageLayout->addWidget(edit);
        pcConfig_->addTab(page, entry.page);
        *entry.edit = edit;
    }
    pcConfig_->setCurrentIndex(0);

    // Preview area.
    auto* pnlPreview = new QWidget(splitter_);
    pnlPreview->setObjectName("pnlPreview");
    auto* preview = new QVBoxLayout(pnlPreview);
    preview->setContentsMargins(0, 4, 0, 0);
    auto* lblPreview = new QLabel("Preview (may show partial data)", pnlPreview);
    lblPreview->setObjectName("lblPreview");
    memPreview_ = new QPlainTextEdit(pnlPreview);
    memPreview_->setObjectName("memPreview");
    memPreview_->setReadOnly(true);
    memPreview_->setFont(fixed);
    memPreview_->setLineWrapMode(QPlainTextEdit::NoWrap);
    pbExport_ = new QProgressBar(pnlPreview);
    pbExport_->setObjectName("pbExport");
    // The positions passed to the progressed event are set unscaled, so they have to be in this
    // range; QProgressBar ignores values outside it.
    pbExport_->setRange(0, kExportProgressRange);
    pbExport_->setTextVisible(false);
    pbExport_->hide();
    preview->addWidget(lblPreview);
    preview->addWidget(memPreview_, 1);
    preview->addWidget(pbExport_);
    splitter_->addWidget(pnlTop_);
    splitter_->addWidget(pnlPreview);
    // Extra height goes to the preview when the dialog grows, while the top part keeps its size.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);

    auto* sbStatus = new QStatusBar(this);
    sbStatus->setObjectName("sbStatus");
    sbStatus->setSizeGripEnabled(false);
    lblStatus_ = new QLabel(sbStatus);
    lblStatus_->setObjectName("lblStatus");
    sbStatus->addWidget(lblStatus_, 1);
    layout->addWidget(sbStatus);

    tmrPreview_ = new QTimer(this);
    tmrPreview_->setObjectName("tmrPreview");
    // The timer repeats by nature, but showPreviewNow stops it, so each start gives one display.
    // Every runPreview restarts it: changes at 0, 100 and 200 ms show one text at about 500 ms.
    tmrPreview_->setInterval(300);
    connect(tmrPreview_, &QTimer::timeout, this, &TfrmExport::showPreviewNow);
}

void TfrmExport::createTemplateMenu() {
    // One menu serves all three template edits; the page in front when an entry is chosen decides
    // where the text goes.
    pmTemplate_ = new QMenu(this);
    pmTemplate_->setObjectName("pmTemplate");
    addMenuEntries(pmTemplate_, templateMenu());
}

void TfrmExport::addMenuEntries(QMenu* menu, const std::vector<TTemplateMenuEntry>& entries) {
    // Recurses into entries that have entries of their own and makes submenus of them. An entry
    // with an empty list becomes a command, so a submenu without content would appear as one.
    for (const TTemplateMenuEntry& entry : entries) {
        if (entry.entries.empty()) {
            QAction* item = menu->addAction(fromUtf8(entry.caption));
            // The caption is the key by which templateMenuInsertion finds the text to insert, so
            // changing the item's text also changes the lookup.
            connect(item, &QAction::triggered, this, [this, item] { insertTemplateText(item->text()); });
        } else {
            addMenuEntries(menu->addMenu(fromUtf8(entry.caption)), entry.entries);
        }
    }
}

void TfrmExport::insertTemplateText(const QString& caption) {
    // The null at index 0 stands for the Global parameters page, so the tab index can be used
    // without an offset. The range check below keeps it, and the -1 of an empty tab widget, from
    // being used.
    QPlainTextEdit* edits[] = {nullptr, memHeader_, memDetail_, memFooter_};
    const int page = pcConfig_->currentIndex();
    if (page < 1 || page > 3) {
        return; // the Global parameters page has no template
    }
    // Goes in at the cursor and replaces a selection. The edit then emits textChanged, which
    // renews the preview.
    edits[page]->insertPlainText(fromUtf8(templateMenuInsertion(toUtf8(caption))));
}

// --- Opening

void TfrmExport::openFor(TfrmView& view) {
    // The view has to be set before exec(), because showing the dialog runs the first preview from
    // it.
    prepareFor(view);
    exec();
    // The modal loop can also end from outside (the application quits): stop the run.
    job_.requestAbort();
    // The worker must be done before control returns to the caller, who may then close the view or
    // destroy the dialog.
    job_.wait();
}

void TfrmExport::prepareFor(TfrmView& view) {
    // Kept as a plain pointer without ownership: the view must outlive each use of liveView(),
    // which looks through it to see whether it is closing.
    view_ = &view;
    // The stored configurations may have been replaced since the last opening.
    fillConfigList(selectedDescription(), true);
}

void TfrmExport::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The earlier calls of runPreview returned because the dialog was hidden, so the preview has
    // to be made up for here.
    runPreview();
}

void TfrmExport::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The event comes on gaining and on losing the activation; the second test picks the gain. The
    // preview is then made again from the view as it is now.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        runPreview();
    }
}

void TfrmExport::reject() {
    // A running export defers the close: the dialog stays, the abort is requested, and
    // exportFinished closes it once the worker has reported back. Waiting here instead would block
    // the user interface.
    if (busy_) {
        closeAfterRun_ = true;
        job_.requestAbort();
        return;
    }
    QDialog::reject();
}

TViewCore* TfrmExport::liveView() const {
    // Asked anew for each use rather than stored, since a view can start closing between two of
    // them. Callers must expect null.
    if (!view_ || view_->core().isClosing()) {
        return nullptr;
    }
    return &view_->core();
}

QString TfrmExport::statusText() const {
    return lblStatus_->text();
}

QAction* TfrmExport::action(const QString& name) const {
    // Searches by object name, and gives null when no action has that name. The two separators are
    // actions as well and can be found the same way.
    return findChild<QAction*>(name);
}

void TfrmExport::setStatus(const QString& text) {
    lblStatus_->setText(text);
}

// --- Preview

void TfrmExport::runPreview() {
    // A hidden dialog has nothing to show, and during an export the preview stays as it was. Both
    // cases leave the buffer and previewFound_ unchanged.
    if (!isVisible() || busy_) {
        return;
    }
    tmrPreview_->stop();
    ViewSource source(liveView());
    // The text is computed here, on the calling thread; the timer delays only its display. A slow
    // preview is therefore felt at each change.
    std::optional<std::string> text = previewSource(configFromFields(), source);
    // Keeps "no element" apart from "element with empty output": nullopt gives false and an empty
    // buffer, an empty string gives true and an empty buffer. actExportExecute answers the two
    // with different messages.
    previewFound_ = text.has_value();
    previewBuffer_ = text ? std::move(*text) : std::string();
    tmrPreview_->start();
}

void TfrmExport::showPreviewNow() {
    // Also called directly by actExportExecute; stopping the timer keeps it from setting the same
    // text a second time.
    tmrPreview_->stop();
    memPreview_->setPlainText(fromUtf8(previewBuffer_));
}

// --- Export

void TfrmExport::actExportExecute() {
    // While an export runs, the same action cancels it. The controls change when the finished
    // event arrives, not here.
    if (busy_) {
        job_.requestAbort();
        return;
    }
    runPreview();
    // The question below reads the preview edit: bring it up to date first.
    showPreviewNow();
    if (!previewFound_) {
        showMessageBox(exportTexts::exportCaption, exportTexts::nothingToExport, TMessageIcon::warning);
        return;
    }
    // Output of nothing but spaces and line breaks counts as empty too, and needs the user's
    // consent.
    if (memPreview_->toPlainText().trimmed().isEmpty() &&
        !askYesNo(exportTexts::configurationCheck, exportTexts::emptyFileQuestion)) {
        return;
    }
    const TExportFields current = fields();
    const TFileDialogFilter filter = fileDialogFilter(current.preferredFileExtension);
    const std::string path =
        saveFileDialog({"Export to file", filter.filter, filter.defaultSuffix, current.preferredFileName});
    if (path.empty()) {
        return;
    }
    // The file dialog was told not to confirm overwriting, so without this question an existing
    // file would be replaced unasked.
    if (pathExists(path) && !askYesNo(exportTexts::fileCheck, exportTexts::fileExistsQuestion)) {
        return;
    }
    // The worker reads the element under the read lock while start() waits; the view
    // cannot go meanwhile, since only this thread closes views.
    ViewSource source(liveView());
    TExportJobEvents events;
    // The events hand their work over with queued calls, so the widgets are touched on the
    // dialog's own thread. The position and the result are captured by copy, because the
    // references end with the callback.
    events.progressed = [this](int position) {
        QMetaObject::invokeMethod(
            this, [this, position] { pbExport_->setValue(position); }, Qt::QueuedConnection);
    };
    events.finished = [this](const TExportResult& result) {
        QMetaObject::invokeMethod(
            this, [this, result] { exportFinished(result); }, Qt::QueuedConnection);
    };
    // Taken before the run changes the text: exportFinished puts it back when the file could not
    // be opened.
    statusBeforeRun_ = statusText();
    // The fields are read again here, so the export uses their present content and not the
    // preview's text. If start refuses, nothing has been marked as busy and there is nothing to
    // undo.
    if (!job_.start(source, configFromFields(), path, std::move(events))) {
        showMessageBox(exportTexts::exportCaption, exportTexts::nothingToExport, TMessageIcon::warning);
        return;
    }
    // The worker may already be done at this point. Its finished call is queued and runs only
    // after this method has returned to the event loop, so setBusy(true) cannot come after the
    // matching setBusy(false).
    pbExport_->setValue(0);
    pbExport_->show();
    setStatus(exportTexts::exporting);
    setBusy(true);
}

void TfrmExport::exportFinished(const TExportResult& result) {
    // The event was posted by the worker while it was still running, so its end is awaited before
    // setBusy(false) allows another start.
    job_.wait();
    setBusy(false);
    pbExport_->hide();
    // A file that cannot be opened means no export took place: the former status returns and the
    // reason goes into a message box. Every other outcome is told in the status bar.
    if (result.outcome == TExportOutcome::cannotOpen) {
        setStatus(statusBeforeRun_);
        showMessageBox(exportTexts::fileError, result.message, TMessageIcon::error);
    } else {
        setStatus(fromUtf8(result.message));
    }
    // The flag is cleared first because the dialog object can be opened again, and a leftover true
    // would close it after its next export. The base class's reject is called since the deferral
    // is over.
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        QDialog::reject();
    }
}

void TfrmExport::setBusy(bool busy) {
    // The flag and the look of the controls change together here; setting busy_ alone would leave
    // the buttons in their old state.
    busy_ = busy;
    applyControlStates();
}

void TfrmExport::applyControlStates() {
    // Two facts decide everything below: whether an export runs and whether a configuration is
    // selected. The method must therefore be called after a change of either.
    const TExportControlStates states = exportControlStates(busy_, selectedConfig() != nullptr);
    // btnConfig is a local of createControls and is found again by its object name; renaming it
    // there would put a null into this list, which the loop does not test for.
    QWidget* editing[] = {tbExport_->widgetForAction(actImportConfig_),
                          pnlConfigBar_->findChild<QToolButton*>("btnConfig"),
                          cmbConfig_,
                          edtPreferredFileName_,
                          edtPreferredFileExtension_,
                          cmbBlockSorting_,
                          cmbFineSorting_,
                          chkDescending_,
                          memHeader_,
                          memDetail_,
                          memFooter_,
                          memPreview_};
    for (QWidget* widget : editing) {
        widget->setEnabled(states.editing);
    }
    actConfig_->setEnabled(states.editing);
    actImportConfig_->setEnabled(states.editing);
    for (QAction* configAction : {actSaveConfig_, actDeleteConfig_, actExportConfig_}) {
        configAction->setEnabled(states.configActions);
    }
    // The export action stays enabled and changes its icon and hint instead, as it serves to start
    // a run and to cancel it.
    actExport_->setIcon(exportIcon(states.exportImage));
    actExport_->setToolTip(states.exportHint);
    actExport_->setStatusTip(states.exportHint);
}

// --- Configure toggle

void TfrmExport::actConfigExecute(bool down) {
    for (QAction* configAction :
         {actSaveConfig_, actDeleteConfig_, actImportConfig_, actExportConfig_, separator1_, separator2_}) {
        configAction->setVisible(down);
    }
    pcConfig_->setVisible(down);
    // The splitter decides its handles' visibility from its widgets': both stay, so the
    // handle is hidden by taking its width and disabled instead.
    splitter_->setHandleWidth(down ? splitterHandleWidth_ : 0);
    // Handle 1 is the one between the two parts; a splitter's handle 0 lies before the first
    // widget and is always hidden.
    splitter_->handle(1)->setEnabled(down);
    const int barHeight = pnlConfigBar_->sizeHint().height();
    if (down) {
        // The limit set by the folded state must go first, or setSizes could not make the top part
        // higher than the bar.
        pnlTop_->setMaximumHeight(QWIDGETSIZE_MAX);
        // Gives the tabs 150 pixels below the bar and the preview at least 100. With a bar of 36,
        // a splitter of 450 is split into 186 and 264; one of 200 is reckoned as 286 and split
        // into 186 and 100.
        const int total = std::max(splitter_->height(), barHeight + 150 + 100);
        splitter_->setSizes({barHeight + 150, total - barHeight - 150});
    } else {
        // Limits the top part to the bar alone, so the preview takes the rest of the height.
        pnlTop_->setMaximumHeight(barHeight);
    }
}

// --- Configuration list and fields

void TfrmExport::fillConfigList(const std::string& wanted, bool keepFields) {
    const TViewCore* view = liveView();
    const TExportConfigList list = exportConfigList(wanted, view && view->viewComparison());
    // Replaced before the combo box is filled: the index in the box is the index in configs_, and
    // selectedConfig() relies on both having the same order.
    configs_ = list.entries;
    {
        // clear(), the first addItem() and setCurrentIndex() each can change the current index.
        // Unblocked, they would run configSelected on a half-built list and overwrite the fields.
        const QSignalBlocker blocker(cmbConfig_);
        cmbConfig_->clear();
        for (const TExportConfigPtr& config : configs_) {
            cmbConfig_->addItem(fromUtf8(config->description));
        }
        cmbConfig_->setCurrentIndex(list.selected);
    }
    const TExportConfigPtr selected = selectedConfig();
    // Compares the contents and not the pointers, since the settings may now hold another object
    // with the same values. Then the edits stay as the user left them and just the pointer is
    // renewed. A null shownConfig_ leads to a full refill.
    if (keepFields && selected && shownConfig_ && *selected == *shownConfig_) {
        shownConfig_ = selected;
        applyControlStates();
        return;
    }
    // The signal was blocked, so the fields are brought in line with the new selection by hand.
    configSelected();
}

TExportConfigPtr TfrmExport::selectedConfig() const {
    // Gives null while the combo box does not exist, when nothing is selected (index -1) and when
    // the index lies beyond the list.
    const int index = cmbConfig_ ? cmbConfig_->currentIndex() : -1;
    return index >= 0 && index < static_cast<int>(configs_.size()) ? configs_[static_cast<size_t>(index)]
                                                                   : nullptr;
}

std::string TfrmExport::selectedDescription() const {
    const TExportConfigPtr config = selectedConfig();
    return config ? config->description : std::string();
}

void TfrmExport::configSelected() {
    TExportConfigPtr config = selectedConfig();
    // A configuration that fails the version check stays selected in the combo box but is not
    // shown: shownConfig_ becomes null, while selectedConfig() still returns it. The two can
    // differ for this reason.
    if (config && !checkExportConfigVersion(*config, isVisible())) {
        config.reset();
    }
    // Set before runPreview, which builds its configuration on shownConfig_ through
    // configFromFields.
    shownConfig_ = config;
    // The present fields go in as well, so exportFieldsFor has something to work from when there
    // is no configuration.
    setFields(exportFieldsFor(config.get(), fields()));
    applyControlStates();
    runPreview();
}

TExportFields TfrmExport::fields() const {
    TExportFields result;
    result.preferredFileName = toUtf8(edtPreferredFileName_->text());
    result.preferredFileExtension = toUtf8(edtPreferredFileExtension_->text());
    // The template texts pass through templateFromEditText on the way out, whereas setFields puts
    // them into the edits without a counterpart.
    result.headerFormat = templateFromEditText(toUtf8(memHeader_->toPlainText()));
    result.detailFormat = templateFromEditText(toUtf8(memDetail_->toPlainText()));
    result.footerFormat = templateFromEditText(toUtf8(memFooter_->toPlainText()));
    result.blockSorting = cmbBlockSorting_->currentIndex();
    result.fineSorting = cmbFineSorting_->currentIndex();
    result.descending = chkDescending_->isChecked();
    return result;
}

void TfrmExport::setFields(const TExportFields& fields) {
    // Two means keep the controls quiet: this flag covers the three template edits, the blockers
    // cover the sorting controls. The caller then runs one preview for the complete set of fields.
    filling_ = true;
    {
        const QSignalBlocker blockSorting(cmbBlockSorting_);
        const QSignalBlocker fineSorting(cmbFineSorting_);
        const QSignalBlocker descending(chkDescending_);
        edtPreferredFileName_->setText(fromUtf8(fields.preferredFileName));
        edtPreferredFileExtension_->setText(fromUtf8(fields.preferredFileExtension));
        memHeader_->setPlainText(fromUtf8(fields.headerFormat));
        memDetail_->setPlainText(fromUtf8(fields.detailFormat));
        memFooter_->setPlainText(fromUtf8(fields.footerFormat));
        cmbBlockSorting_->setCurrentIndex(fields.blockSorting);
        cmbFineSorting_->setCurrentIndex(fields.fineSorting);
        chkDescending_->setChecked(fields.descending);
    }
    filling_ = false;
}

TExportConfig TfrmExport::configFromFields() const {
    // Combines three sources: the values from the fields, the name from the selection, and the
    // shown configuration as a base, which may be null.
    return exportConfigFromFields(fields(), selectedDescription(), shownConfig_.get());
}

// --- Configuration actions

void TfrmExport::actSaveConfigExecute() {
    const std::optional<std::string> description =
        inputText(exportTexts::saveCaption, exportTexts::savePrompt, toUtf8(cmbConfig_->currentText()));
    // Cancel and an empty name both end the action without a message.
    if (!description || description->empty()) {
        return;
    }
    // Built before anything is stored or the list is refilled, because a refill can overwrite the
    // fields it is read from.
    auto config = std::make_shared<const TExportConfig>(
        exportConfigFromFields(fields(), *description, shownConfig_.get()));
    // The first save into empty settings stores the built-in configurations ahead of the user's
    // own. If one is refused, the user's is not added, and the list is refilled because some
    // built-ins may already have been stored.
    if (getConfig()->exportConfigs.empty()) {
        for (const TExportConfigPtr& builtin : builtinExportConfigs()) {
            if (!addExportConfig(builtin)) {
                fillConfigList(selectedDescription());
                setStatus(exportTexts::builtinsNotSaved);
                return;
            }
        }
    }
    if (addExportConfig(config)) {
        // Selects the saved entry by its name and, without keepFields, loads the fields again from
        // what the list now holds.
        fillConfigList(*description);
        setStatus(exportTexts::saved);
    } else {
        setStatus(exportTexts::saveAborted);
    }
}

void TfrmExport::actDeleteConfigExecute() {
    const TExportConfigPtr config = selectedConfig();
    if (!config) {
        return;
    }
    if (config->builtin) {
        showMessageBox(exportTexts::deleteCaption, exportTexts::builtinNotDeleted);
        return;
    }
    // The local shared pointer keeps the configuration alive during the call, even when the
    // settings and the list let go of it.
    if (deleteExportConfig(config)) {
        fillConfigList("");
        setStatus(exportTexts::deleted);
    } else {
        setStatus(exportTexts::deleteAborted);
    }
}

void TfrmExport::actImportConfigExecute() {
    const TFileDialogFilter filter = fileDialogFilter(exportTexts::xmlFileType);
    const std::string path =
        openFileDialog({"Import configuration from file", filter.filter, filter.defaultSuffix, ""});
    if (path.empty()) {
        return;
    }
    TExportConfigImport imported = importExportConfigFile(path);
    switch (imported.status) {
    // A missing file is told in the status bar only; a file that cannot be read as a configuration
    // also gets a message box with the reason.
    case TExportConfigImport::TStatus::notFound:
        setStatus(exportTexts::notFound);
        return;
    case TExportConfigImport::TStatus::failed:
        setStatus(exportTexts::importError);
        showMessageBox(exportTexts::errorCaption,
                       std::string(exportTexts::importError) + ":\n\n" + imported.error, TMessageIcon::error);
        return;
    case TExportConfigImport::TStatus::imported:
        break;
    }
    // Copied before the next statement moves the configuration away, as the name is needed
    // afterwards to select the new entry.
    const std::string description = imported.config.description;
    auto config = std::make_shared<const TExportConfig>(std::move(imported.config));
    // The order of the two conditions matters: a configuration refused by the version check is not
    // added to the settings.
    if (checkExportConfigVersion(*config, isVisible()) && addExportConfig(config)) {
        setStatus(exportTexts::importCompleted);
        fillConfigList(description);
    } else {
        setStatus(exportTexts::importAborted);
    }
}

void TfrmExport::actExportConfigExecute() {
    const TExportConfigPtr selected = selectedConfig();
    if (!selected) {
        return;
    }
    // Writes what the fields show now, unsaved edits included, under the name of the selected
    // configuration. Unlike saving, it passes no shown configuration as a base.
    const TExportConfig config = exportConfigFromFields(fields(), selected->description);
    const TFileDialogFilter filter = fileDialogFilter(exportTexts::xmlFileType);
    const std::string path = saveFileDialog(
        {"Export configuration to file", filter.filter, filter.defaultSuffix, config.description});
    if (path.empty()) {
        return;
    }
    if (pathExists(path) && !askYesNo(exportTexts::fileCheck, exportTexts::fileExistsQuestion)) {
        return;
    }
    // The result is the error text, so an empty optional means success.
    if (const std::optional<std::string> failure = exportExportConfigFile(config, path)) {
        setStatus(exportTexts::exportAborted);
        showMessageBox(exportTexts::errorCaption, std::string(exportTexts::exportError) + ":\n\n" + *failure,
                       TMessageIcon::error);
        return;
    }
    setStatus(exportTexts::exported);
}

} // namespace voluscope
