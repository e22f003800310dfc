// The configuration dialog over the published settings objects.
#include "windows/frmConfig.h"

#include "windows/cleanupActionsPage.h"
#include "windows/colorPanel.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace voluscope {

namespace {

// The colour of the "Class color" panel while no class is selected, and of a new class.
constexpr uint32_t kNoClassColor = 0x00AAAAAA;

// Item data of the class list's entries.
constexpr int kClassIndexRole = Qt::UserRole;     // index in the dialog's fileGroups_
constexpr int kClassColorRole = Qt::UserRole + 1; // the class colour, 0x00BBGGRR

// An entry of the class list: sorted by description without regard to letter case (as a
// sorted list box orders its texts), then by the exact text.
class TClassItem final : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;
    // The list widget sorts through this operator. Two entries with the same text compare false
    // both ways, as a strict order requires, so duplicate descriptions are allowed.
    bool operator<(const QListWidgetItem& other) const override {
        const int order = text().compare(other.text(), Qt::CaseInsensitive);
        return order != 0 ? order < 0 : text() < other.text();
    }
};

// Draws a class entry: the selection or window colour behind, the swatch from x = 1 to
// x = 20 one pixel inside the entry's top and bottom, outlined in the frame colour, and the
// description from x = 25 at the entry's top.
class TClassDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Paired with the restore at the end: the painter is shared with the other entries, and
        // the pen and font set here must not reach them.
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& palette = option.palette;
        const QRect entry = option.rect;
        painter->fillRect(entry, palette.color(selected ? QPalette::Highlight : QPalette::Base));
        // Covers x = 1 to 20, which leaves four empty pixels before the text at 25.
        const QRect swatch(entry.left() + 1, entry.top() + 1, 20, entry.height() - 2);
        const uint32_t color = index.data(kClassColorRole).toUInt();
        painter->fillRect(swatch, TColorPanel::toQColor(color));
        painter->setPen(palette.color(QPalette::WindowText));
        // One pixel smaller than the fill, because drawRect's outline extends past the width and
        // height it is given.
        painter->drawRect(swatch.adjusted(0, 0, -1, -1));
        painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(option.font);
        // An entry narrower than 25 pixels would give a negative width, so it stops at 0.
        const QRect textArea(entry.left() + 25, entry.top(), std::max(0, entry.width() - 25), entry.height());
        painter->drawText(textArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    // The 25 is the text's start in paint, and the two must change together. Four pixels stay free
    // at the right and two are added to the font's height.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QFontMetrics metrics(option.font);
        return {25 + metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 4,
                metrics.height() + 2};
    }
};

// The system colour dialog, starting at `initial`.
std::optional<uint32_t> systemColorDialog(QWidget* parent, uint32_t initial) {
    const QColor chosen = QColorDialog::getColor(TColorPanel::toQColor(initial), parent, QString());
    // A cancelled dialog returns an invalid colour. The empty result tells the callers to change
    // nothing.
    if (!chosen.isValid()) {
        return std::nullopt;
    }
    return TColorPanel::fromQColor(chosen);
}

// The page has no parent until addTab hands it to the tab widget, which then owns it. Used for the
// main pages and for the style pages nested in one of them.
QVBoxLayout* addPage(QTabWidget* pages, const char* name, const QString& caption) {
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    pages->addTab(page, caption);
    return layout;
}

// A group box with its own column of controls, added to `page`.
QVBoxLayout* addGroup(QVBoxLayout* page, const char* name, const QString& caption) {
    auto* group = new QGroupBox(caption);
    group->setObjectName(name);
    auto* layout = new QVBoxLayout(group);
    page->addWidget(group);
    return layout;
}

// How a slider's position reads beside it, with its unit where it has one.
QString sliderValueText(const QString& name, int value) {
    // Chosen by the object name passed to addSlider. A slider renamed there but not here falls
    // through to the bare number at the end.
    if (name == "trkFontSize") {
        return QString("%1 pt").arg(value);
    }
    if (name == "trkMinElementSize") {
        return QString("%1 px").arg(value);
    }
    if (name == "trkZoomTime") { // tenths of a second; 0 turns the animation off
        // Position 7 reads "0.7 s" and 10 reads "1.0 s".
        return value == 0 ? QString("off") : QString("%1 s").arg(value / 10.0, 0, 'f', 1);
    }
    if (name == "trkRefreshDelay") {
        return QString("%1 ms").arg(value);
    }
    if (name == "trkProportions") { // the width-to-height preference the position gives
        // Steps are ten times finer below zero, which keeps the factor positive: 20 gives 3.00,
        // -50 gives 0.50, and the ends 60 and -60 give 7.00 and 0.40. This feeds only the label;
        // the stored factor comes from deriveProportionsFactor, so the two formulas need to agree.
        const double factor = value >= 0 ? value * 0.1 + 1 : value * 0.01 + 1;
        return QString("%1 : 1").arg(factor, 0, 'f', 2);
    }
    return QString::number(value);
}

// "trkFontSize" -> "lblFontSize" + suffix.
QString labelName(const char* controlName, const char* suffix) {
    // Cuts exactly three letters, so every control name given here needs a prefix of that length,
    // as in "clrDrive".
    return "lbl" + QString(controlName).mid(3) + suffix;
}

} // namespace

// Builds the pages one after another, connects their signals and fills the controls last.
// Afterwards a change in most controls goes through controlChanged to storeControls, which
// publishes the settings at once; OK also writes them to the file, and Cancel loads the file
// again.
TfrmConfig::TfrmConfig(QWidget* parent, TConfigDialogHost& host)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), host_(host) {
    // A replaceable function: both colour handlers call it through this member and rely only on
    // its optional result.
    chooseColor = &systemColorDialog;
    setObjectName("frmConfig");
    setWindowTitle("Voluscope Configuration");
    setModal(true);

    auto* main = new QVBoxLayout(this);
    main->setSizeConstraint(QLayout::SetFixedSize); // a fixed dialog
    pgcPages_ = new QTabWidget;
    pgcPages_->setObjectName("pgcPages");
    main->addWidget(pgcPages_);

    // --- Geometry.
    QVBoxLayout* geometry = addPage(pgcPages_, "tabGeometry", "Geometry");
    trkFontSize_ = addSlider(geometry, "trkFontSize", "&Element font size", 4, 20, "Small", "Big");
    trkMinElementSize_ =
        addSlider(geometry, "trkMinElementSize", "&Minimum element size (pixel)", 3, 20, "Small", "Big");
    trkProportions_ = addSlider(geometry, "trkProportions", "Element &proportions", -60, 60, "Tall", "Wide");
    trkInitialDetailLevel_ =
        addSlider(geometry, "trkInitialDetailLevel", "&Initial detail level", 1, 15, "1", "15");
    chkShowFreeSpace_ = addBox(geometry, "chkShowFreeSpace", "Show &free space on new views");
    chkShowUnknownSpace_ = addBox(geometry, "chkShowUnknownSpace", "Show &unknown space on new views");
    chkSorting_ = addBox(geometry, "chkSorting", "&Sort items");
    geometry->addStretch();

    // --- Animation.
    QVBoxLayout* animation = addPage(pgcPages_, "tabAnimation", "Animation");
    trkZoomTime_ = addSlider(animation, "trkZoomTime", "&Zoom animation duration", 0, 10, "Fast", "Slow");
    chkRealZoom_ = addBox(animation, "chkRealZoom", "&DazuDaro (elements do arrange during zoom)");
    trkRefreshDelay_ = addSlider(animation, "trkRefreshDelay", "&Animation smoothness (framerate)", 1, 100,
                                 "Smooth", "Jerky");
    chkDuzoDezavu_ =
        addBox(animation, "chkDuzoDezavu", "D&uzoDezavu (framerate depends on user interaction)");
    animation->addStretch();

    // --- Behavior.
    QVBoxLayout* behavior = addPage(pgcPages_, "tabBehavior", "Behavior");
    QVBoxLayout* streams = addGroup(behavior, "grpStreams", "Alternate Data Streams");
    chkScanADS_ = addBox(streams, "chkScanADS", "&Scan Alternate Data Streams");
    QVBoxLayout* tooltip = addGroup(behavior, "grpTooltip", "Element tooltip");
    chkKeepTooltip_ = addBox(tooltip, "chkKeepTooltip", "&Keep open on change");
    chkTooltipDateTime_ = addBox(tooltip, "chkTooltipDateTime", "Show file &date and time");
    chkTooltipAge_ = addBox(tooltip, "chkTooltipAge", "Show file a&ge");
    QVBoxLayout* mainWindow = addGroup(behavior, "grpMainWindow", "Main window");
    chkFlashWindow_ = addBox(mainWindow, "chkFlashWindow", "&Flash window after scan if hidden");
    QVBoxLayout* log = addGroup(behavior, "grpLog", "Log");
    chkLogPopup_ = addBox(log, "chkLogPopup", "&Popup log console on event");
    chkLogWarning_ = addBox(log, "chkLogWarning", "Log scan &warnings");
    chkLogDebug_ = addBox(log, "chkLogDebug", "Log debug (hidden)");
    chkLogDebugFine_ = addBox(log, "chkLogDebugFine", "Log debug fine (hidden)");
    chkLogDebug_->setHidden(true); // never visible; they still carry their settings
    chkLogDebugFine_->setHidden(true);
    behavior->addStretch();

    // --- Look.
    QVBoxLayout* look = addPage(pgcPages_, "tabLook", "Look");
    trkLevelContrast_ = addSlider(look, "trkLevelContrast", "&Level contrast", 0, 50, "Flat", "Deep", 5);
    trkBorderContrast_ = addSlider(look, "trkBorderContrast", "&Border contrast", 0, 50, "Smooth", "Hard", 5);
    trkHaloLevels_ = addSlider(look, "trkHaloLevels", "&Hilight halo levels", 0, 10, "Quiet", "Psychedelic");
    // The last argument leaves the box out of controlChanged. Its state reaches the settings with
    // the next store, from another control or from OK.
    chkMouseHover_ = addBox(look, "chkMouseHover", "&Mouse hover", false);
    chkDropShadow_ = addBox(look, "chkDropShadow", "&Drop shadow");
    chkMouseTrail_ = addBox(look, "chkMouseTrail", "Mouse &trail", false);
    look->addStretch();

    // --- Styles.
    QVBoxLayout* styles = addPage(pgcPages_, "tabStyles", "Styles");
    auto* styleCaption = new QLabel("Default view &style");
    styleCaption->setObjectName("lblDefaultStyle");
    styles->addWidget(styleCaption);
    lstDefaultStyle_ = new QListWidget;
    lstDefaultStyle_->setObjectName("lstDefaultStyle");
    lstDefaultStyle_->addItems({"Flat Colors", "File Classes"});
    lstDefaultStyle_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The entries must be in the list by now, since the height is taken from the first row: two
    // rows, the frame above and below, and two pixels to spare.
    lstDefaultStyle_->setFixedHeight(lstDefaultStyle_->sizeHintForRow(0) * 2 +
                                     2 * lstDefaultStyle_->frameWidth() + 2);
    styleCaption->setBuddy(lstDefaultStyle_);
    styles->addWidget(lstDefaultStyle_);
    // No handler: the choice reaches the settings with the next store.

    auto* stylePages = new QTabWidget;
    stylePages->setObjectName("pgcStyles");
    styles->addWidget(stylePages);
    QVBoxLayout* flat = addPage(stylePages, "tabFlatColors", "Flat Colors");
    clrDrive_ = addFlatColor(flat, "clrDrive", "Drive");
    clrFolder_ = addFlatColor(flat, "clrFolder", "Folder");
    clrFile_ = addFlatColor(flat, "clrFile", "File (default)");
    clrFree_ = addFlatColor(flat, "clrFree", "Free space");
    clrUnknown_ = addFlatColor(flat, "clrUnknown", "Unknown space");
    flat->addStretch();

    QVBoxLayout* classes = addPage(stylePages, "tabFileClasses", "File Classes");
    auto* classRow = new QHBoxLayout;
    classes->addLayout(classRow);
    lstFileClasses_ = new QListWidget;
    lstFileClasses_->setObjectName("lstFileClasses");
    lstFileClasses_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list does not take ownership of a delegate through this call, so it is made the
    // delegate's parent as well.
    lstFileClasses_->setItemDelegate(new TClassDelegate(lstFileClasses_));
    // Sorting means that a row number says nothing about the position in fileGroups_. Each entry
    // carries its index under kClassIndexRole instead.
    lstFileClasses_->setSortingEnabled(true);
    lstFileClasses_->setMinimumSize(220, 160);
    classRow->addWidget(lstFileClasses_, 1);
    auto* classEdits = new QVBoxLayout;
    classRow->addLayout(classEdits);
    auto* descriptionCaption = new QLabel("&Description");
    descriptionCaption->setObjectName("lblDescription");
    edtDescription_ = new QLineEdit;
    edtDescription_->setObjectName("edtDescription");
    descriptionCaption->setBuddy(edtDescription_);
    auto* extensionsCaption = new QLabel("E&xtensions");
    extensionsCaption->setObjectName("lblExtensions");
    edtExtensions_ = new QLineEdit;
    edtExtensions_->setObjectName("edtExtensions");
    edtExtensions_->setToolTip("File name extensions without the dot, separated by ';'");
    // Wide enough for a class's description and for a good run of its extensions.
    const QFontMetrics editMetrics = edtDescription_->fontMetrics();
    edtDescription_->setMinimumWidth(editMetrics.horizontalAdvance("Executables/System files") +
                                     4 * editMetrics.averageCharWidth());
    edtExtensions_->setMinimumWidth(
        editMetrics.horizontalAdvance("qt;mov;mpeg;mpg;mpe;m1s;mp4;avi;mts;vob;wmv;rm;3gp;mkv;webm"));
    extensionsCaption->setBuddy(edtExtensions_);
    auto* classColorCaption = new QLabel("Class co&lor");
    classColorCaption->setObjectName("lblClassColor");
    clrClass_ = new TColorPanel;
    clrClass_->setObjectName("clrClass");
    classColorCaption->setBuddy(clrClass_);
    classEdits->addWidget(descriptionCaption);
    classEdits->addWidget(edtDescription_);
    classEdits->addWidget(extensionsCaption);
    classEdits->addWidget(edtExtensions_);
    classEdits->addWidget(classColorCaption);
    classEdits->addWidget(clrClass_, 0, Qt::AlignLeft);
    classEdits->addStretch();
    auto* classButtons = new QHBoxLayout;
    classes->addLayout(classButtons);
    btnAddClass_ = new QPushButton("Add file class");
    btnAddClass_->setObjectName("btnAddClass");
    btnDeleteClass_ = new QPushButton("Delete selected file class");
    btnDeleteClass_->setObjectName("btnDeleteClass");
    classButtons->addWidget(btnAddClass_);
    classButtons->addWidget(btnDeleteClass_);
    classButtons->addStretch();

    // Connected once the edits, the colour panel and the delete button exist, because
    // showSelectedClass writes to all of them.
    connect(lstFileClasses_, &QListWidget::itemSelectionChanged, this, &TfrmConfig::showSelectedClass);
    // textEdited: the user's typing only, not the texts showSelectedClass puts there.
    connect(edtDescription_, &QLineEdit::textEdited, this, &TfrmConfig::descriptionEdited);
    connect(edtExtensions_, &QLineEdit::textEdited, this, &TfrmConfig::extensionsEdited);
    connect(clrClass_, &QPushButton::clicked, this, &TfrmConfig::classColorClicked);
    connect(btnAddClass_, &QPushButton::clicked, this, &TfrmConfig::addClassClicked);
    connect(btnDeleteClass_, &QPushButton::clicked, this, &TfrmConfig::deleteClassClicked);

    // --- Actions: the element menu's cleanup actions.
    pgActions_ = new TCleanupActionsPage;
    pgcPages_->addTab(pgActions_, "Actions");
    // Edits on this page take the same route as the sliders and boxes, so they too are ignored
    // while loading_ is set.
    connect(pgActions_, &TCleanupActionsPage::changed, this, &TfrmConfig::controlChanged);

    // --- OK and Cancel.
    auto* buttons = new QHBoxLayout;
    main->addLayout(buttons);
    buttons->addStretch();
    btnOK_ = new QPushButton("OK");
    btnOK_->setObjectName("btnOK");
    btnOK_->setToolTip("Saves the configuration");
    btnOK_->setDefault(true);
    btnCancel_ = new QPushButton("Cancel");
    btnCancel_->setObjectName("btnCancel");
    btnCancel_->setToolTip("Cancels the configuration");
    buttons->addWidget(btnOK_);
    buttons->addWidget(btnCancel_);
    connect(btnOK_, &QPushButton::clicked, this, &TfrmConfig::accept);
    // The Escape key also ends in reject, so it undoes the changes in the same way.
    connect(btnCancel_, &QPushButton::clicked, this, &TfrmConfig::reject);

    pgcPages_->setCurrentIndex(0); // Geometry
    // Has to be last: it writes to controls on every page.
    showControls();
}

TfrmConfig::~TfrmConfig() = default;

// Adds a caption and, below it, a row with the low label, the slider, the high label and the
// current value. The label names are derived from the slider's name.
QSlider* TfrmConfig::addSlider(QVBoxLayout* page, const char* name, const QString& caption, int minimum,
                               int maximum, const QString& low, const QString& high, int tickInterval) {
    auto* title = new QLabel(caption);
    title->setObjectName(labelName(name, ""));
    page->addWidget(title);
    auto* row = new QHBoxLayout;
    page->addLayout(row);
    auto* lowLabel = new QLabel(low);
    lowLabel->setObjectName(labelName(name, "Low"));
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(name);
    // Done before the signals are connected. Setting a range can move the value, from 0 to 4 for
    // the font size, and controlChanged would then store from a dialog whose other controls do not
    // exist yet.
    slider->setRange(minimum, maximum);
    // A tenth of the range, but at least 1: -60 to 60 pages by 12, 4 to 20 by 1, and 0 to 5 would
    // give 0 without the lower limit.
    slider->setPageStep(std::max(1, (maximum - minimum) / 10));
    if (tickInterval > 0) {
        slider->setTickInterval(tickInterval);
        slider->setTickPosition(QSlider::TicksBelow);
    }
    slider->setMinimumWidth(240);
    auto* highLabel = new QLabel(high);
    highLabel->setObjectName(labelName(name, "High"));
    title->setBuddy(slider);
    row->addWidget(lowLabel);
    row->addWidget(slider, 1);
    row->addWidget(highLabel);
    // The current position, wide enough for every position so the row never jumps.
    auto* valueLabel = new QLabel;
    valueLabel->setObjectName(labelName(name, "Value"));
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    int widest = 0;
    // Every position is measured, as the longest text need not belong to the largest value: "-60"
    // can be wider than "60", and "off" wider than a number.
    for (int value = minimum; value <= maximum; ++value) {
        widest = std::max(widest, valueLabel->fontMetrics().horizontalAdvance(sliderValueText(name, value)));
    }
    valueLabel->setMinimumWidth(widest + valueLabel->fontMetrics().averageCharWidth());
    // Written once by hand: a later setValue with the value the slider already has emits no
    // signal, and the label would stay empty.
    valueLabel->setText(sliderValueText(name, slider->value()));
    row->addWidget(valueLabel);
    // The lambda keeps the name pointer and not a copy, so callers must pass a string that
    // outlives the slider, such as a literal.
    connect(slider, &QSlider::valueChanged, valueLabel,
            [valueLabel, name](int value) { valueLabel->setText(sliderValueText(name, value)); });
    connect(slider, &QSlider::valueChanged, this, &TfrmConfig::controlChanged);
    return slider;
}

// With `stores` false the box is only shown and read; toggling it publishes nothing by itself.
QCheckBox* TfrmConfig::addBox(QVBoxLayout* page, const char* name, const QString& caption, bool stores) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(name);
    page->addWidget(box);
    if (stores) {
        connect(box, &QCheckBox::toggled, this, &TfrmConfig::controlChanged);
    }
    return box;
}

TColorPanel* TfrmConfig::addFlatColor(QVBoxLayout* page, const char* name, const QString& caption) {
    auto* row = new QHBoxLayout;
    page->addLayout(row);
    auto* panel = new TColorPanel;
    panel->setObjectName(name);
    auto* label = new QLabel(caption);
    label->setObjectName(labelName(name, ""));
    label->setBuddy(panel);
    row->addWidget(panel);
    row->addWidget(label);
    row->addStretch();
    // The lambda adds the panel to the argument-less click, so one handler serves all the flat
    // colours.
    connect(panel, &QPushButton::clicked, this, [this, panel] { flatColorClicked(panel); });
    return panel;
}

// Writes the state of all the controls into a new settings object, publishes it and tells the
// views. As it reads every control each time, it must not run while they are only partly filled;
// loading_ keeps the signal handlers from doing so.
void TfrmConfig::storeControls() {
    // Starts from a copy, so settings without a control here keep their values, and code still
    // holding the previous object does not see it change.
    auto config = std::make_shared<TConfig>(*getConfig());
    config->fontSize = trkFontSize_->value();
    config->minElementSizePx = trkMinElementSize_->value();
    config->proportions = trkProportions_->value();
    // Derived from the position on the line above, so the two are always stored together.
    config->proportionsFactor = deriveProportionsFactor(config->proportions);
    config->initialDetailLevel = trkInitialDetailLevel_->value();
    config->showFreeSpace = chkShowFreeSpace_->isChecked();
    config->showUnknownSpace = chkShowUnknownSpace_->isChecked();
    config->useSorting = chkSorting_->isChecked();
    config->zoomTimeMs = trkZoomTime_->value();
    config->useRealZoom = chkRealZoom_->isChecked();
    config->refreshDelayMs = trkRefreshDelay_->value();
    config->useDuzoDezavu = chkDuzoDezavu_->isChecked();
    config->scanADS = chkScanADS_->isChecked();
    config->keepTooltip = chkKeepTooltip_->isChecked();
    config->showFileTooltipDateTime = chkTooltipDateTime_->isChecked();
    config->showFileTooltipAge = chkTooltipAge_->isChecked();
    config->flashWindow = chkFlashWindow_->isChecked();
    config->logPopup = chkLogPopup_->isChecked();
    config->logWarning = chkLogWarning_->isChecked();
    config->logDebug = chkLogDebug_->isChecked();
    config->logDebugFine = chkLogDebugFine_->isChecked();
    config->levelContrast = trkLevelContrast_->value();
    config->borderContrast = trkBorderContrast_->value();
    config->hilightHaloLevels = trkHaloLevels_->value();
    config->mouseHover = chkMouseHover_->isChecked();
    config->hilightShadow = chkDropShadow_->isChecked();
    config->mouseTrail = chkMouseTrail_->isChecked();
    // The row is -1 when nothing is current, and the style then stays as it was.
    if (const int style = lstDefaultStyle_->currentRow(); style >= 0) {
        config->initialStyle = style == 1 ? fileClassesStyle : flatColorsStyle;
    }
    config->driveColor = clrDrive_->color();
    config->folderColor = clrFolder_->color();
    config->fileColor = clrFile_->color();
    config->freeColor = clrFree_->color();
    config->unknownColor = clrUnknown_->color();
    config->fileGroups = fileGroups_;
    config->cleanupActions = pgActions_->actions();
    // Comes after the colours and classes have been copied in and before publishing, since the
    // object is given away on the next line.
    config->rebuildColorRamps();
    publishConfig(std::move(config));
    // Follows the publishing, so that views asking for the settings get the new object.
    host_.applySettingsToViews();
}

// Copies the settings in force into all the controls and into fileGroups_, the dialog's working
// copy of the classes. Nothing is stored on the way.
void TfrmConfig::showControls() {
    const TConfigPtr config = getConfig();
    // The earlier value is put back at the end rather than false, because reject calls this with
    // the flag already set and needs it to stay set.
    const bool wasLoading = loading_;
    // Without the flag the first setValue that changes a slider would run storeControls, and the
    // controls not yet filled would overwrite the settings with their old positions.
    loading_ = true;
    trkFontSize_->setValue(config->fontSize); // QSlider clamps to its range
    trkMinElementSize_->setValue(config->minElementSizePx);
    trkProportions_->setValue(config->proportions);
    trkInitialDetailLevel_->setValue(config->initialDetailLevel);
    chkShowFreeSpace_->setChecked(config->showFreeSpace);
    chkShowUnknownSpace_->setChecked(config->showUnknownSpace);
    chkSorting_->setChecked(config->useSorting);
    trkZoomTime_->setValue(config->zoomTimeMs);
    chkRealZoom_->setChecked(config->useRealZoom);
    trkRefreshDelay_->setValue(config->refreshDelayMs);
    chkDuzoDezavu_->setChecked(config->useDuzoDezavu);
    chkScanADS_->setChecked(config->scanADS);
    chkKeepTooltip_->setChecked(config->keepTooltip);
    chkTooltipDateTime_->setChecked(config->showFileTooltipDateTime);
    chkTooltipAge_->setChecked(config->showFileTooltipAge);
    chkFlashWindow_->setChecked(config->flashWindow);
    chkLogPopup_->setChecked(config->logPopup);
    chkLogWarning_->setChecked(config->logWarning);
    chkLogDebug_->setChecked(config->logDebug);
    chkLogDebugFine_->setChecked(config->logDebugFine);
    // The contrasts come from whole slider positions; a fraction in the file rounds.
    trkLevelContrast_->setValue(static_cast<int>(std::lround(std::clamp(config->levelContrast, 0.0, 50.0))));
    // Clamped before rounding, so a value from the file lands on a slider position: 12.6 becomes
    // 13 and 73.2 becomes 50.
    trkBorderContrast_->setValue(
        static_cast<int>(std::lround(std::clamp(config->borderContrast, 0.0, 50.0))));
    trkHaloLevels_->setValue(config->hilightHaloLevels);
    chkMouseHover_->setChecked(config->mouseHover);
    chkDropShadow_->setChecked(config->hilightShadow);
    chkMouseTrail_->setChecked(config->mouseTrail);
    // Any style other than file classes selects the first row, the counterpart of the test in
    // storeControls.
    lstDefaultStyle_->setCurrentRow(config->initialStyle == fileClassesStyle ? 1 : 0);
    clrDrive_->setColor(config->driveColor);
    clrFolder_->setColor(config->folderColor);
    clrFile_->setColor(config->fileColor);
    clrFree_->setColor(config->freeColor);
    clrUnknown_->setColor(config->unknownColor);
    // Must come before fillClassList, which builds its entries from this copy.
    fileGroups_ = config->fileGroups;
    fillClassList();
    pgActions_->setActions(config->cleanupActions);
    loading_ = wasLoading;
}

// Rebuilds the list from fileGroups_ and leaves nothing selected. It is needed whenever positions
// in fileGroups_ change, because the entries hold indexes into it.
void TfrmConfig::fillClassList() {
    const bool wasLoading = loading_;
    loading_ = true;
    lstFileClasses_->clear();
    for (size_t i = 0; i < fileGroups_.size(); ++i) {
        // Index and colour are set before the entry is added, so it is complete when the list
        // sorts and draws it. addItem gives the list ownership.
        auto* item = new TClassItem(QString::fromStdString(fileGroups_[i].description));
        item->setData(kClassIndexRole, static_cast<int>(i));
        item->setData(kClassColorRole, fileGroups_[i].color);
        lstFileClasses_->addItem(item);
    }
    lstFileClasses_->setCurrentRow(-1);
    // The current row and the selection are separate in a list widget; selectedClass goes by the
    // selection, so both are cleared.
    lstFileClasses_->clearSelection();
    loading_ = wasLoading;
    // Called directly, since the selection signal does not come when nothing was selected before.
    showSelectedClass();
}

// Turns the selected entry into an index in fileGroups_, or -1. The range check also covers an
// entry that is older than the last change to the vector, so callers can index with any result
// from 0 up.
int TfrmConfig::selectedClass() const {
    const QList<QListWidgetItem*> selected = lstFileClasses_->selectedItems();
    if (selected.isEmpty()) {
        return -1;
    }
    const int index = selected.first()->data(kClassIndexRole).toInt();
    return index >= 0 && index < static_cast<int>(fileGroups_.size()) ? index : -1;
}

// Fills the edits and the panel from the selected class, or empties and disables them. Neither
// setText nor setColor triggers a handler that stores, so moving through the list leaves the
// settings alone.
void TfrmConfig::showSelectedClass() {
    const int index = selectedClass();
    const bool any = index >= 0;
    if (any) {
        const TFileGroup& group = fileGroups_[index];
        edtDescription_->setText(QString::fromStdString(group.description));
        edtExtensions_->setText(QString::fromStdString(group.extensionText()));
        clrClass_->setColor(group.color);
    } else {
        edtDescription_->clear();
        edtExtensions_->clear();
        clrClass_->setColor(kNoClassColor);
    }
    edtDescription_->setEnabled(any);
    edtExtensions_->setEnabled(any);
    clrClass_->setEnabled(any);
    btnDeleteClass_->setEnabled(any);
}

// Searches for the entry by its stored index, because sorting puts it in another row: a new class
// is last in fileGroups_ but "New file group" is listed before "Text". If no entry matches, the
// selection stays as it is.
void TfrmConfig::selectClass(int index) {
    for (int row = 0; row < lstFileClasses_->count(); ++row) {
        QListWidgetItem* item = lstFileClasses_->item(row);
        if (item->data(kClassIndexRole).toInt() == index) {
            lstFileClasses_->setCurrentItem(item); // selects it; showSelectedClass follows
            lstFileClasses_->scrollToItem(item);
            break;
        }
    }
    // Covers the case where the entry was selected already and no signal follows.
    showSelectedClass();
}

// The shared handler of the controls that store at once; while they are being filled by the
// program it does nothing.
void TfrmConfig::controlChanged() {
    if (!loading_) {
        storeControls();
    }
}

void TfrmConfig::flatColorClicked(TColorPanel* panel) {
    if (loading_) {
        return;
    }
    // Cancelling leaves panel and settings untouched. A choice goes to the panel first, since
    // storeControls reads the colour from there.
    if (const std::optional<uint32_t> chosen = chooseColor(this, panel->color())) {
        panel->setColor(*chosen);
        storeControls();
    }
}

void TfrmConfig::classColorClicked() {
    if (loading_) {
        return;
    }
    const std::optional<uint32_t> chosen = chooseColor(this, clrClass_->color());
    if (!chosen) {
        return;
    }
    clrClass_->setColor(*chosen);
    // The colour is held in three places: the panel, fileGroups_, which is what gets stored, and
    // the list entry, from which the swatch is drawn. All three have to change together.
    if (const int index = selectedClass(); index >= 0) {
        fileGroups_[index].color = *chosen;
        lstFileClasses_->selectedItems().first()->setData(kClassColorRole, *chosen); // redraws the entry
    }
    storeControls();
}

// Publishes only the classes on top of the settings in force, without reading the other controls.
// A box that does not store by itself, such as mouse hover, is therefore not carried along.
void TfrmConfig::descriptionEdited(const QString& text) {
    const int index = selectedClass();
    if (loading_ || index < 0) {
        return;
    }
    fileGroups_[index].description = text.toStdString();
    // The entry may move to another row, but it stays selected and keeps its index, because the
    // order of fileGroups_ does not change.
    lstFileClasses_->selectedItems().first()->setText(text); // the list sorts itself again
    // The description is not painted: the settings in force take it, the views are not told.
    auto config = std::make_shared<TConfig>(*getConfig());
    config->fileGroups = fileGroups_;
    config->rebuildColorRamps();
    publishConfig(std::move(config));
}

void TfrmConfig::extensionsEdited(const QString& text) {
    const int index = selectedClass();
    if (loading_ || index < 0) {
        return;
    }
    // The split result is not written back to the edit, so a separator just typed stays there and
    // the cursor does not jump while the user goes on typing.
    fileGroups_[index].extensions = splitExtensionText(text.toStdString());
    storeControls();
}

void TfrmConfig::addClassClicked() {
    if (loading_) {
        return;
    }
    // Appended at the end, so the indexes of the existing classes stay valid and the new one is
    // size() - 1. Several classes may bear this same description.
    fileGroups_.emplace_back("New file group", "", kNoClassColor);
    fillClassList();
    // Needed because fillClassList has dropped the selection. It goes by index, so another class
    // with the same description is not picked by mistake.
    selectClass(static_cast<int>(fileGroups_.size()) - 1);
    storeControls();
    // Selecting the class has enabled the edit, which a disabled widget needs before it can take
    // the focus.
    edtDescription_->setFocus();
}

void TfrmConfig::deleteClassClicked() {
    const int index = selectedClass();
    if (loading_ || index < 0) {
        return;
    }
    // Later classes move down by one: after index 2 of 5 is erased, the former 3 becomes 2. The
    // entries' indexes are then out of date until fillClassList rebuilds them, and no class is
    // selected afterwards.
    fileGroups_.erase(fileGroups_.begin() + index);
    fillClassList();
    // The class's files take the colour they have without it at once, like any other change.
    storeControls();
}

void TfrmConfig::accept() {
    // Picks up what no signal has stored yet: the default style and the mouse hover and mouse
    // trail boxes.
    storeControls();
    saveConfig(); // a failure has shown "Error saving configuration:"; the settings stay
    QDialog::accept();
}

// Changes were published while the dialog was open, so closing it is not enough to cancel them.
// The settings are loaded again, shown in the controls and stored from there, which also tells the
// views.
void TfrmConfig::reject() {
    const bool wasLoading = loading_;
    // Held over both the loading and the refill, so handlers ignore changes until the controls
    // match the loaded settings. showControls finds it set and leaves it set.
    loading_ = true;
    loadConfig(); // a load error has shown "Error loading configuration:"
    showControls();
    loading_ = wasLoading;
    storeControls(); // the views go back to the saved settings, clamped by the sliders
    QDialog::reject();
}

void TfrmConfig::showEvent(QShowEvent* event) {
    // A spontaneous event comes from the window system, for instance when the window is restored.
    // Refilling the controls then would drop the selected class and any box not stored yet, so
    // only a show from the program does it.
    if (!event->spontaneous()) {
        showControls();
    }
    QDialog::showEvent(event);
}

} // namespace voluscope
