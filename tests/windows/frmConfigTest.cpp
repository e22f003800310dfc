// The configuration dialog: its controls, immediate effect on open views through the
// published settings, the file class list, OK saving and Cancel reloading.
#include "windows/frmConfig.h"

#include "config/fileGroup.h"
#include "support/withoutAccessOverride.h"
#include "windows/colorPanel.h"
#include "windows/configDialogSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

using namespace voluscope;
using namespace voluscope::testing;

namespace {

// A caption as the user reads it: without the mnemonic marker.
QString visibleText(QString caption) {
    // The caption comes in by value, so removing the markers leaves the caller's text alone:
    // "&Sort items" reads "Sort items".
    return caption.remove('&');
}

// The mnemonic letter of a caption, lower-cased, or 0 without one.
QChar mnemonicOf(const QString& caption) {
    const qsizetype marker = caption.indexOf('&');
    // In "Show &free space on new views" the marker is at 5 and the letter at 6, which gives 'f'.
    // A marker that ends the caption has no letter after it and counts as none.
    return marker >= 0 && marker + 1 < caption.size() ? caption.at(marker + 1).toLower() : QChar();
}

// Finds a child by type and object name through all levels, so controls on nested pages are found
// as well. A missing one is reported by name without ending the test, and null is returned.
template <typename T>
T* control(const QWidget& dialog, const char* name) {
    T* found = dialog.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QSlider* slider(const TfrmConfig& dialog, const char* name) {
    return control<QSlider>(dialog, name);
}
QCheckBox* box(const TfrmConfig& dialog, const char* name) {
    return control<QCheckBox>(dialog, name);
}

// The entry of the class list described `text`, or null.
QListWidgetItem* classEntry(const TfrmConfig& dialog, const QString& text) {
    // Two classes may carry the same description, as after adding twice; the first match is then
    // the one returned.
    const auto found = control<QListWidget>(dialog, "lstFileClasses")->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// Item views take their mouse events on the viewport, and visualItemRect is in the viewport's
// coordinates, so the click goes there and not to the list itself. The item must exist, and its
// page should be in front so that the list is laid out.
void clickEntry(const TfrmConfig& dialog, QListWidgetItem* item) {
    auto* list = control<QListWidget>(dialog, "lstFileClasses");
    const QRect area = list->visualItemRect(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, area.center());
}

// Brings the pages that hold `widget` to the front, as the user would before using it.
void bringToFront(const TfrmConfig& dialog, QWidget* widget) {
    // Tab widgets are nested: the file class controls lie on a page of pgcStyles, which itself
    // lies on a page of pgcPages. Going through every tab widget and testing for an ancestor
    // switches both levels, in whatever order they are found.
    for (auto* pages : dialog.findChildren<QTabWidget*>()) {
        for (int i = 0; i < pages->count(); ++i) {
            if (pages->widget(i)->isAncestorOf(widget)) {
                pages->setCurrentIndex(i);
            }
        }
    }
}

// Clicks the box `name` on its indicator, its page in front.
void clickBox(const TfrmConfig& dialog, const char* name) {
    QCheckBox* target = box(dialog, name);
    bringToFront(dialog, target);
    // By default the click would land in the middle of the widget, which in a wide layout can lie
    // beyond the caption, where a check box does not react. Six pixels from the left is on the
    // indicator.
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(6, target->height() / 2));
}

// Works by key events rather than setText, so the edit reports the changes as made by the user.
// The text passes through intermediate states: typing "mkv" over "avi" gives an empty text, "m",
// "mk" and "mkv", and a handler may run for each of them.
void typeInto(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// The pixel inside the top-left corner of `node`'s rectangle after a settled repaint.
uint32_t settledPixel(ViewedTree& viewed, TViewCore& view, const std::string& relativePath) {
    // The repaint comes first so that the node's rectangle and the buffer belong to the same
    // picture. shownNode takes and releases a read guard of its own; the rectangle is then read
    // under a second one. A node that is not shown records a failure and gives 0, without being
    // dereferenced.
    view.repaint(true, true);
    TTreeMapNode* node = viewed.shownNode(view, relativePath);
    EXPECT_NE(node, nullptr) << relativePath;
    if (!node) {
        return 0;
    }
    const TReadGuard read(viewed.cache);
    return view.buffer().pixel(node->left() + 1, node->top() + 1);
}

// An exact match with one step of the ramp is enough. The tests fix the base colour of an element,
// while the step it is painted with is left to the painting.
bool inRamp(const TColorRamp& ramp, uint32_t pixel) {
    return std::find(ramp.begin(), ramp.end(), pixel) != ramp.end();
}

} // namespace

// Pins the dialog's fixed surface: page order, captions, slider ranges and end labels. Other tests
// here rely on the page order when they select pages by index. It ends by checking that building,
// filling and showing the controls is not taken for a change by the user.
TEST_F(ConfigDialogTest, PagesControlsRangesAndEndLabelsFollowTheTable) {
    TfrmConfig dialog(nullptr, host);
    EXPECT_EQ(dialog.windowTitle(), "Voluscope Configuration");
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowSystemMenuHint);
    auto* pages = control<QTabWidget>(dialog, "pgcPages");
    ASSERT_EQ(pages->count(), 6);
    EXPECT_EQ(pages->tabText(0), "Geometry");
    EXPECT_EQ(pages->tabText(1), "Animation");
    EXPECT_EQ(pages->tabText(2), "Behavior");
    EXPECT_EQ(pages->tabText(3), "Look");
    EXPECT_EQ(pages->tabText(4), "Styles");
    EXPECT_EQ(pages->tabText(5), "Actions");
    EXPECT_EQ(pages->currentIndex(), 0);
    auto* styles = control<QTabWidget>(dialog, "pgcStyles");
    EXPECT_EQ(styles->tabText(0), "Flat Colors");
    EXPECT_EQ(styles->tabText(1), "File Classes");

    // One row for each slider. A tick of 0 means that the tick marks of that slider are not
    // checked, not that it must have none.
    const struct {
        const char* name;
        const char* caption;
        int minimum, maximum;
        const char* low;
        const char* high;
        int tick;
    } sliders[] = {
        {"trkFontSize", "Element font size", 4, 20, "Small", "Big", 0},
        {"trkMinElementSize", "Minimum element size (pixel)", 3, 20, "Small", "Big", 0},
        {"trkProportions", "Element proportions", -60, 60, "Tall", "Wide", 0},
        {"trkInitialDetailLevel", "Initial detail level", 1, 15, "1", "15", 0},
        {"trkZoomTime", "Zoom animation duration", 0, 10, "Fast", "Slow", 0},
        {"trkRefreshDelay", "Animation smoothness (framerate)", 1, 100, "Smooth", "Jerky", 0},
        {"trkLevelContrast", "Level contrast", 0, 50, "Flat", "Deep", 5},
        {"trkBorderContrast", "Border contrast", 0, 50, "Smooth", "Hard", 5},
        {"trkHaloLevels", "Hilight halo levels", 0, 10, "Quiet", "Psychedelic", 0},
    };
    for (const auto& s : sliders) {
        QSlider* track = slider(dialog, s.name);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->minimum(), s.minimum) << s.name;
        EXPECT_EQ(track->maximum(), s.maximum) << s.name;
        // The labels are found by naming rule: "trkFontSize" without its first three letters is
        // "FontSize", which leads to lblFontSize, lblFontSizeLow and lblFontSizeHigh. Renaming a
        // slider therefore means renaming its labels too.
        const QString role = QString(s.name).mid(3);
        EXPECT_EQ(visibleText(control<QLabel>(dialog, ("lbl" + role).toLatin1())->text()), s.caption);
        EXPECT_EQ(control<QLabel>(dialog, ("lbl" + role + "Low").toLatin1())->text(), s.low);
        EXPECT_EQ(control<QLabel>(dialog, ("lbl" + role + "High").toLatin1())->text(), s.high);
        if (s.tick) {
            EXPECT_EQ(track->tickInterval(), s.tick) << s.name;
            EXPECT_NE(track->tickPosition(), QSlider::NoTicks) << s.name;
        }
    }
    // These three are compared with their markers, which fixes the letter as well as the words.
    // The captions read through visibleText below leave the choice of letter open.
    EXPECT_EQ(box(dialog, "chkShowFreeSpace")->text(), "Show &free space on new views");
    EXPECT_EQ(box(dialog, "chkShowUnknownSpace")->text(), "Show &unknown space on new views");
    EXPECT_EQ(box(dialog, "chkSorting")->text(), "&Sort items");
    EXPECT_EQ(visibleText(box(dialog, "chkRealZoom")->text()), "DazuDaro (elements do arrange during zoom)");
    EXPECT_EQ(visibleText(box(dialog, "chkDuzoDezavu")->text()),
              "DuzoDezavu (framerate depends on user interaction)");
    EXPECT_EQ(visibleText(box(dialog, "chkScanADS")->text()), "Scan Alternate Data Streams");
    EXPECT_EQ(visibleText(box(dialog, "chkMouseHover")->text()), "Mouse hover");
    EXPECT_EQ(visibleText(box(dialog, "chkDropShadow")->text()), "Drop shadow");
    EXPECT_EQ(visibleText(box(dialog, "chkMouseTrail")->text()), "Mouse trail");
    auto* defaultStyle = control<QListWidget>(dialog, "lstDefaultStyle");
    ASSERT_EQ(defaultStyle->count(), 2);
    EXPECT_EQ(defaultStyle->item(0)->text(), "Flat Colors");
    EXPECT_EQ(defaultStyle->item(1)->text(), "File Classes");
    EXPECT_EQ(control<QPushButton>(dialog, "btnOK")->toolTip(), "Saves the configuration");
    EXPECT_EQ(control<QPushButton>(dialog, "btnCancel")->toolTip(), "Cancels the configuration");
    EXPECT_EQ(control<QPushButton>(dialog, "btnAddClass")->text(), "Add file class");
    EXPECT_EQ(control<QPushButton>(dialog, "btnDeleteClass")->text(), "Delete selected file class");

    dialog.show();
    // isVisible() is false for everything on a page that is not in front. Behavior has to be
    // current, and chkLogPopup has to show, before the two checks for invisible boxes mean
    // anything.
    pages->setCurrentIndex(2);
    EXPECT_TRUE(box(dialog, "chkLogPopup")->isVisible());
    EXPECT_FALSE(box(dialog, "chkLogDebug")->isVisible()) << "never visible";
    EXPECT_FALSE(box(dialog, "chkLogDebugFine")->isVisible()) << "never visible";
    dialog.hide();
    EXPECT_EQ(host.applied.load(), 0) << "creating and showing the dialog stores nothing";
}

TEST_F(ConfigDialogTest, EveryCaptionOfAPageHasItsOwnMnemonic) {
    // Alt and a letter reach every slider (through its caption) and every box of a page,
    // and no two of one page share a letter.
    TfrmConfig dialog(nullptr, host);
    // The dialog is not shown in this test; the captions are read straight from the widgets. The
    // map of letters is made anew for each page, so a letter may come back on another page, where
    // it cannot clash because only one page is in front.
    auto* pages = control<QTabWidget>(dialog, "pgcPages");
    for (int page = 0; page < 4; ++page) { // Geometry, Animation, Behavior, Look
        QWidget* content = pages->widget(page);
        std::map<QChar, QString> letters;
        auto claim = [&](const QString& caption) {
            const QChar letter = mnemonicOf(caption);
            EXPECT_FALSE(letter.isNull()) << caption.toStdString();
            // emplace leaves an existing entry as it is and returns it with fresh false, so the
            // message can name both captions: the new one and the one that took the letter first.
            const auto [at, fresh] = letters.emplace(letter, caption);
            EXPECT_TRUE(fresh) << caption.toStdString() << " shares its letter with "
                               << at->second.toStdString();
        };
        for (QLabel* label : content->findChildren<QLabel*>()) {
            // A label with a buddy passes its shortcut on to that control. Labels without one,
            // such as plain value texts, need no letter and are passed over.
            if (label->buddy()) {
                claim(label->text());
            }
        }
        for (QCheckBox* box : content->findChildren<QCheckBox*>()) {
            // isHidden() is true for a box that was hidden on purpose. isVisible() would be false
            // for every box here, since the dialog itself is not shown, and no box would be
            // checked.
            if (!box->isHidden()) {
                claim(box->text());
            }
        }
        // Without a lower bound, a page on which no caption was found would pass unnoticed.
        EXPECT_GE(letters.size(), 3u) << pages->tabText(page).toStdString();
    }
}

// Checks the value text beside each slider and that it has room. The two sides of the proportions
// slider have different steps: the expected values fit 1 + p / 10 above zero and 1 + p / 100
// below, so 15 shows 2.50 and -60 shows 0.40. The zoom time counts tenths of a second, with 0
// shown as off.
TEST_F(ConfigDialogTest, EverySliderShowsItsValueAndTheClassEditsFitTheirTexts) {
    TfrmConfig dialog(nullptr, host);
    const struct {
        const char* name;
        int position;
        const char* shown;
    } cases[] = {
        {"trkFontSize", 7, "7 pt"},         {"trkFontSize", 20, "20 pt"},
        {"trkMinElementSize", 10, "10 px"}, {"trkProportions", 0, "1.00 : 1"},
        {"trkProportions", 15, "2.50 : 1"}, {"trkProportions", -60, "0.40 : 1"},
        {"trkInitialDetailLevel", 3, "3"},  {"trkZoomTime", 5, "0.5 s"},
        {"trkZoomTime", 0, "off"},          {"trkRefreshDelay", 50, "50 ms"},
        {"trkLevelContrast", 35, "35"},     {"trkBorderContrast", 30, "30"},
        {"trkHaloLevels", 10, "10"},
    };
    // Shown before anything is measured, because the widths compared below come from the layout of
    // a visible dialog.
    dialog.show();
    for (const auto& c : cases) {
        QSlider* track = slider(dialog, c.name);
        track->setValue(c.position);
        auto* value = control<QLabel>(dialog, ("lbl" + QString(c.name).mid(3) + "Value").toLatin1());
        EXPECT_EQ(value->text(), c.shown) << c.name;
        bringToFront(dialog, value);
        EXPECT_TRUE(value->isVisible()) << c.name;
        // The width is compared with the text measured in the label's own font, so the check holds
        // for whatever font the platform picks.
        EXPECT_GE(value->width(), value->fontMetrics().horizontalAdvance(value->text())) << c.name;
    }
    // The class edits show the longest default description whole and a good run of
    // extensions.
    bringToFront(dialog, control<QListWidget>(dialog, "lstFileClasses"));
    // The class list has just been brought to the front, which the click by position needs. The
    // edits are filled by this selection and are empty before it.
    clickEntry(dialog, classEntry(dialog, "Executables/System files"));
    auto* description = control<QLineEdit>(dialog, "edtDescription");
    auto* extensions = control<QLineEdit>(dialog, "edtExtensions");
    ASSERT_EQ(description->text(), "Executables/System files");
    EXPECT_GT(description->width(), description->fontMetrics().horizontalAdvance(description->text()));
    EXPECT_GT(extensions->width(),
              extensions->fontMetrics().horizontalAdvance("qt;mov;mpeg;mpg;mpe;m1s;mp4;avi"));
    // For a look at the pages: VOLUSCOPE_DIALOG_SAMPLES names a folder for the pictures.
    if (const char* folder = std::getenv("VOLUSCOPE_DIALOG_SAMPLES"); folder && *folder) {
        // grab() draws the dialog as it stands, so each picture is taken after its page was
        // brought to the front. With the variable unset or empty, no picture is written.
        EXPECT_TRUE(dialog.grab().save(QString(folder) + "/file-classes.png"));
        bringToFront(dialog, slider(dialog, "trkFontSize"));
        EXPECT_TRUE(dialog.grab().save(QString(folder) + "/geometry.png"));
        bringToFront(dialog, slider(dialog, "trkRefreshDelay"));
        EXPECT_TRUE(dialog.grab().save(QString(folder) + "/animation.png"));
        bringToFront(dialog, slider(dialog, "trkLevelContrast"));
        EXPECT_TRUE(dialog.grab().save(QString(folder) + "/look.png"));
    }
    dialog.hide();
}

TEST_F(ConfigDialogTest, ShowControlsShowsEverySettingAndTheSlidersClamp) {
    // The file mixes values inside and outside the sliders' ranges, so that both showing and
    // clamping can be seen. It names no file classes, and the list then holds the five defaults.
    useConfigFile("<fontSize>13</fontSize><refreshDelayMs>500</refreshDelayMs><proportions>-20</proportions>"
                  "<initialStyle>fileClasses</initialStyle><scanADS>true</scanADS><logDebug>true</logDebug>"
                  "<colors><driveColor>0x00123456</driveColor><levelContrast>25</levelContrast>"
                  "<mouseTrail>false</mouseTrail></colors>");
    TfrmConfig dialog(nullptr, host);
    EXPECT_EQ(slider(dialog, "trkFontSize")->value(), 13);
    // The slider ends at 100, so 500 is shown as 100 while the published settings keep 500.
    // Filling the controls does not store, and the two differ until the first change.
    EXPECT_EQ(slider(dialog, "trkRefreshDelay")->value(), 100) << "clamped by the slider";
    EXPECT_EQ(getConfig()->refreshDelayMs, 500) << "in effect until the controls are next stored";
    EXPECT_EQ(slider(dialog, "trkProportions")->value(), -20);
    EXPECT_EQ(slider(dialog, "trkLevelContrast")->value(), 25);
    EXPECT_TRUE(box(dialog, "chkScanADS")->isChecked());
    EXPECT_TRUE(box(dialog, "chkLogDebug")->isChecked());
    EXPECT_FALSE(box(dialog, "chkMouseTrail")->isChecked());
    EXPECT_EQ(control<QListWidget>(dialog, "lstDefaultStyle")->currentRow(), 1);
    EXPECT_EQ(control<TColorPanel>(dialog, "clrDrive")->color(), 0x00123456u);
    EXPECT_EQ(control<QListWidget>(dialog, "lstFileClasses")->count(), 5);

    // Any stored change stores the clamped slider and the derived factor.
    QTest::keyClick(slider(dialog, "trkFontSize"), Qt::Key_Right);
    // One pointer is kept for the checks, so they all look at the same published object. The key
    // moved one control by one step, 13 to 14, yet the object holds the values of the others too:
    // the delay is now the slider's 100, and the factor for -20 is 1 - 20 / 100 = 0.8.
    const TConfigPtr stored = getConfig();
    EXPECT_EQ(stored->fontSize, 14);
    EXPECT_EQ(stored->refreshDelayMs, 100);
    EXPECT_EQ(stored->proportions, -20);
    EXPECT_DOUBLE_EQ(stored->proportionsFactor, 0.8);
    EXPECT_EQ(stored->initialStyle, fileClassesStyle);
    EXPECT_EQ(stored->driveRamp, buildColorRamp(0x00123456));
}

TEST_F(ConfigDialogTest, MovingASliderRepaintsOpenViewsAtOnceAndCancelBringsTheSavedValueBack) {
    ViewedTree viewed;
    viewed.tree.makeFile("docs/report.txt", 5000);
    viewed.tree.makeFile("media/song.mp3", 40000);
    TViewCore& first = viewed.open();
    TViewCore& second = viewed.open();
    // The host tells only the views listed here. They are set before the dialog makes its first
    // change, and both must outlive the dialog's last one.
    host.views = {&first, &second};
    // Taken before the dialog exists, as the reference for the picture that Cancel has to bring
    // back at the end.
    const uint32_t savedPixel = settledPixel(viewed, first, "docs");

    TfrmConfig dialog(nullptr, host);
    dialog.show();
    QSlider* contrast = slider(dialog, "trkLevelContrast");
    ASSERT_EQ(contrast->value(), 10);
    // The count is read just before the key and compared before settledPixel is called again,
    // because that helper repaints too and would add to it. One store reaches two views, and each
    // paints once, hence paints + 2.
    const int paints = viewed.viewHost.paints.load();
    QTest::keyClick(contrast, Qt::Key_PageUp);
    ASSERT_EQ(contrast->value(), 15);
    EXPECT_EQ(getConfig()->levelContrast, 15.0);
    EXPECT_EQ(first.viewSettings().levelContrast, 15.0);
    EXPECT_EQ(second.viewSettings().levelContrast, 15.0);
    EXPECT_EQ(viewed.viewHost.paints.load(), paints + 2) << "both views painted at once";
    const uint32_t changedPixel = settledPixel(viewed, first, "docs");
    EXPECT_NE(changedPixel, savedPixel);
    // Both views show the same tree at the same buffer size, 400 by 300, so the folder has the
    // same pixel in each.
    EXPECT_EQ(settledPixel(viewed, second, "docs"), changedPixel);

    QTest::mouseClick(control<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(contrast->value(), 10);
    // No configuration file exists in this test, so reloading gives the defaults, with a contrast
    // of 10. The same reload has to reach the views, which the pixel check confirms in the picture
    // itself.
    EXPECT_EQ(getConfig()->levelContrast, 10.0);
    EXPECT_EQ(first.viewSettings().levelContrast, 10.0);
    EXPECT_EQ(second.viewSettings().levelContrast, 10.0);
    EXPECT_EQ(settledPixel(viewed, first, "docs"), savedPixel);
    EXPECT_FALSE(fileExists(path)) << "Cancel writes nothing";
    EXPECT_TRUE(messages.messages().empty());
}

// The colour ramps lie inside the settings object, and tree nodes keep pointers to them. Every
// store must therefore move the views and the cached pointers to the new object before the old one
// is freed, or painting would read freed memory.
TEST_F(ConfigDialogTest, EveryStoreLeavesTheViewsWithoutRampsOfARetiredObject) {
    ViewedTree viewed;
    viewed.tree.makeFile("docs/report.txt", 5000);
    TViewCore& view = viewed.open();
    host.views = {&view};
    TfrmConfig dialog(nullptr, host);
    dialog.chooseColor = [](QWidget*, uint32_t) { return std::optional<uint32_t>(0x00336699); };
    // The pointer returned by getConfig() is a temporary that ends with this statement, so the
    // test itself does not keep the object alive. With a TConfigPtr held here, expired() could not
    // become true.
    std::weak_ptr<const TConfig> retired = getConfig();
    QTest::mouseClick(control<TColorPanel>(dialog, "clrFolder"), Qt::LeftButton);
    EXPECT_EQ(getConfig()->folderColor, 0x00336699u);
    EXPECT_TRUE(retired.expired()) << "no view holds the replaced settings or their ramps";
    TTreeMapNode* docs = viewed.shownNode(view, "docs");
    ASSERT_NE(docs, nullptr);
    {
        const TReadGuard read(viewed.cache);
        // Addresses are compared, not colours: an equal ramp in another settings object would not
        // do. The read guard covers the access to the node and ends before settledPixel takes
        // guards of its own.
        EXPECT_EQ(docs->cachedColorRamp(view.viewSettings()), &view.viewSettings().folderRamp);
    }
    EXPECT_TRUE(inRamp(buildColorRamp(0x00336699), settledPixel(viewed, view, "docs")));

    // Now it watches the object that the dialog published. Assigning to the weak pointer again
    // leaves no owner behind in the test.
    retired = getConfig();
    dialog.reject();
    EXPECT_TRUE(retired.expired()) << "Cancel's reload replaces the dialog's object everywhere";
    EXPECT_EQ(view.viewSettings().folderColor, 0x0099CCFFu);
}

TEST_F(ConfigDialogTest, MouseHoverAloneChangesNothingUntilAnotherControlChangesOrOk) {
    TfrmConfig dialog(nullptr, host);
    dialog.show();
    // Holding the pointer allows a check by identity: as long as getConfig() returns this very
    // object, nothing has been published, not even a copy with equal values.
    const TConfigPtr before = getConfig();
    clickBox(dialog, "chkMouseHover");
    clickBox(dialog, "chkMouseTrail");
    control<QListWidget>(dialog, "lstDefaultStyle")->setCurrentRow(1);
    EXPECT_FALSE(box(dialog, "chkMouseHover")->isChecked());
    EXPECT_EQ(getConfig(), before) << "nothing published";
    EXPECT_EQ(host.applied.load(), 0);

    // A store reads every control, not just the one that was clicked. The hover box, the trail box
    // and the style list, changed without effect so far, therefore come into force together with
    // the shadow, in a single call to the views.
    clickBox(dialog, "chkDropShadow");
    EXPECT_EQ(host.applied.load(), 1);
    EXPECT_FALSE(getConfig()->mouseHover);
    EXPECT_FALSE(getConfig()->mouseTrail);
    EXPECT_FALSE(getConfig()->hilightShadow);
    EXPECT_EQ(getConfig()->initialStyle, fileClassesStyle);

    // And with OK alone.
    clickBox(dialog, "chkMouseHover");
    // Still the value of the last store, although the box is ticked again. OK stores before it
    // writes, which is why both the settings and the file hold true afterwards.
    EXPECT_FALSE(getConfig()->mouseHover);
    QTest::mouseClick(control<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    EXPECT_TRUE(getConfig()->mouseHover);
    EXPECT_NE(readTextFile(path).find("<mouseHover>true</mouseHover>"), std::string::npos);
    EXPECT_NE(readTextFile(path).find("<initialStyle>fileClasses</initialStyle>"), std::string::npos);
}

TEST_F(ConfigDialogTest, AFileWithoutSortingShowsTheBoxUntickedAndOkKeepsIt) {
    useConfigFile("<useSorting>false</useSorting>");
    TfrmConfig dialog(nullptr, host);
    // exec() blocks until the dialog closes, so the steps are queued first and run inside its
    // event loop. Were the OK click missing from them, exec() would not return.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(box(dialog, "chkSorting")->isChecked());
        QTest::mouseClick(control<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_FALSE(getConfig()->useSorting);
    EXPECT_NE(readTextFile(path).find("<useSorting>false</useSorting>"), std::string::npos);
    // No control was changed here, so the single call comes from OK itself.
    EXPECT_EQ(host.applied.load(), 1) << "OK stores once, so the views see what was saved";
    EXPECT_TRUE(messages.messages().empty());
}

// Follows two added classes through the settings, the selection and the sorted list. Equal
// descriptions are allowed, so an entry has to be told apart by its index in the settings and not
// by its text.
TEST_F(ConfigDialogTest, AddFileClassTwiceGivesTwoNewFileGroups) {
    TfrmConfig dialog(nullptr, host);
    dialog.show();
    auto* add = control<QPushButton>(dialog, "btnAddClass");
    QTest::mouseClick(add, Qt::LeftButton);
    QTest::mouseClick(add, Qt::LeftButton);
    auto* list = control<QListWidget>(dialog, "lstFileClasses");
    ASSERT_EQ(list->count(), 7);
    EXPECT_EQ(list->findItems("New file group", Qt::MatchExactly).size(), 2);
    const TConfigPtr config = getConfig();
    ASSERT_EQ(config->fileGroups.size(), 7u);
    // The five defaults take indexes 0 to 4, and new classes are appended, which puts these at 5
    // and 6. They start without extensions, with a grey colour and the ramp that belongs to it.
    for (const size_t i : {5u, 6u}) {
        EXPECT_EQ(config->fileGroups[i].description, "New file group");
        EXPECT_TRUE(config->fileGroups[i].extensions.empty());
        EXPECT_EQ(config->fileGroups[i].color, 0x00AAAAAAu);
        EXPECT_EQ(config->fileGroups[i].ramp, buildColorRamp(0x00AAAAAA));
    }
    EXPECT_EQ(host.applied.load(), 2);
    // selectedClass() is an index into the settings, not a row: the class added last is 6 there,
    // while the sorted list shows both new entries in the middle, at rows 3 and 4.
    EXPECT_EQ(dialog.selectedClass(), 6) << "the new class is selected and shown";
    EXPECT_EQ(control<QLineEdit>(dialog, "edtDescription")->text(), "New file group");
    // The dialog's own focusWidget() is asked, because it is also set when the window is not the
    // active one.
    EXPECT_EQ(dialog.focusWidget(), control<QLineEdit>(dialog, "edtDescription"));

    // The list is sorted by description, without regard to letter case.
    QStringList shown;
    for (int row = 0; row < list->count(); ++row) {
        shown << list->item(row)->text();
    }
    EXPECT_EQ(shown, (QStringList{"Archives/Disk images", "Audio/Music", "Executables/System files",
                                  "New file group", "New file group", "Pictures/Images", "Video/Movies"}));
}

TEST_F(ConfigDialogTest, EditingAClassToMkvRecoloursMkvFilesOfAFileClassesViewAtOnce) {
    // Two small classes replace the defaults, so mkv belongs to no class at the start. Colours
    // have red in the lowest byte: 0x000000FF is red and 0x0000FF00 green.
    useConfigFile(
        "<fileGroups>"
        "<fileGroup><name>Pictures</name><extensions>jpg</extensions><color>0x0000FF00</color></fileGroup>"
        "<fileGroup><name>Movies</name><extensions>avi</extensions><color>0x000000FF</color></fileGroup>"
        "</fileGroups>");
    ViewedTree viewed;
    viewed.tree.makeFile("movie.mkv", 50000);
    viewed.tree.makeFile("other.bin", 30000);
    TViewCore& view = viewed.open();
    view.setFileClassesStyle(true);
    host.views = {&view};
    const TColorRamp red = buildColorRamp(0x000000FF);
    // Without a matching class the file is painted in the general file colour. This starting point
    // gives the later change to red its meaning.
    EXPECT_TRUE(inRamp(getConfig()->fileRamp, settledPixel(viewed, view, "movie.mkv")));

    TfrmConfig dialog(nullptr, host);
    dialog.show();
    QListWidgetItem* movies = classEntry(dialog, "Movies");
    ASSERT_NE(movies, nullptr);
    clickEntry(dialog, movies);
    // Movies is the second class in the file, hence index 1, although it sorts before Pictures in
    // the list.
    ASSERT_EQ(dialog.selectedClass(), 1);
    auto* extensions = control<QLineEdit>(dialog, "edtExtensions");
    EXPECT_EQ(extensions->text(), "avi");
    const int paints = viewed.viewHost.paints.load();
    typeInto(extensions, "mkv");
    // typeInto sends a Delete and three letters, and each may lead to a store. The check asks for
    // more paints than before, not for a fixed number.
    EXPECT_GT(viewed.viewHost.paints.load(), paints) << "repainted at once";
    EXPECT_EQ(view.viewSettings().fileGroups[1].extensions, (std::vector<std::string>{"mkv"}));
    TTreeMapNode* movie = viewed.shownNode(view, "movie.mkv");
    ASSERT_NE(movie, nullptr);
    {
        const TReadGuard read(viewed.cache);
        // The node must already point to the ramp of class 1 in the settings now in force, before
        // settledPixel asks for another repaint.
        EXPECT_EQ(movie->cachedColorRamp(view.viewSettings()), &view.viewSettings().fileGroups[1].ramp);
    }
    const uint32_t pixel = settledPixel(viewed, view, "movie.mkv");
    EXPECT_TRUE(inRamp(red, pixel)) << std::hex << pixel;
    // Together with the check above, this rules out a shade common to both ramps, which would not
    // tell the class colour from the general one.
    EXPECT_FALSE(inRamp(getConfig()->fileRamp, pixel));
    EXPECT_TRUE(inRamp(getConfig()->fileRamp, settledPixel(viewed, view, "other.bin")));

    // Extension lists split as the configuration file does.
    typeInto(extensions, " mkv ; avi;;");
    // Four parts come from the three semicolons. Spaces around a part are removed, and empty parts
    // are kept: " mkv " becomes "mkv", " avi" becomes "avi", and the two at the end stay as empty
    // strings.
    EXPECT_EQ(getConfig()->fileGroups[1].extensions, (std::vector<std::string>{"mkv", "avi", "", ""}));
}

TEST_F(ConfigDialogTest, WithNoClassSelectedTheEditsAndTheColourPanelAreDisabled) {
    TfrmConfig dialog(nullptr, host);
    dialog.show();
    auto* description = control<QLineEdit>(dialog, "edtDescription");
    auto* extensions = control<QLineEdit>(dialog, "edtExtensions");
    auto* classColor = control<TColorPanel>(dialog, "clrClass");
    auto* remove = control<QPushButton>(dialog, "btnDeleteClass");
    // The same state is expected twice, when the dialog opens and after the selected class was
    // deleted, so the checks are shared. With nothing selected, the edits are empty and the panel
    // is grey rather than left with the values of the last class.
    const auto expectNothingSelected = [&] {
        EXPECT_EQ(dialog.selectedClass(), -1);
        EXPECT_FALSE(description->isEnabled());
        EXPECT_FALSE(extensions->isEnabled());
        EXPECT_FALSE(classColor->isEnabled());
        EXPECT_FALSE(remove->isEnabled());
        EXPECT_TRUE(description->text().isEmpty());
        EXPECT_TRUE(extensions->text().isEmpty());
        EXPECT_EQ(classColor->color(), 0x00AAAAAAu);
    };
    expectNothingSelected();
    bool asked = false;
    // Replaces the colour dialog with a function that only notes the call. A real modal dialog
    // would hold up the test.
    dialog.chooseColor = [&](QWidget*, uint32_t) {
        asked = true;
        return std::optional<uint32_t>(0x00FFFFFF);
    };
    QTest::mouseClick(classColor, Qt::LeftButton);
    QTest::keyClicks(description, "x");
    EXPECT_FALSE(asked) << "a disabled panel opens no colour dialog";
    EXPECT_TRUE(description->text().isEmpty());

    clickEntry(dialog, classEntry(dialog, "Archives/Disk images"));
    EXPECT_TRUE(description->isEnabled());
    EXPECT_TRUE(extensions->isEnabled());
    EXPECT_TRUE(classColor->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_EQ(description->text(), "Archives/Disk images");
    // Class 2 of the defaults is compared through extensionText(), so the test does not repeat the
    // list of extensions.
    EXPECT_EQ(extensions->text(), QString::fromStdString(defaultFileGroups()[2].extensionText()));
    EXPECT_EQ(classColor->color(), 0x00FF0000u);

    // Deleting the selected class leaves none selected; the class is gone from the settings.
    const int applied = host.applied.load();
    // The count was read after the class was selected, so the difference of one below belongs to
    // the deletion alone.
    QTest::mouseClick(remove, Qt::LeftButton);
    expectNothingSelected();
    EXPECT_EQ(classEntry(dialog, "Archives/Disk images"), nullptr);
    EXPECT_EQ(getConfig()->fileGroups.size(), 4u);
    EXPECT_EQ(host.applied.load(), applied + 1) << "the views lose the deleted class at once";
}

// A rename and a new colour are both published at once, but only the colour is passed on to the
// views. The counter of host calls tells the two apart.
TEST_F(ConfigDialogTest, RenamingAndRecolouringAClass) {
    TfrmConfig dialog(nullptr, host);
    dialog.show();
    clickEntry(dialog, classEntry(dialog, "Video/Movies"));
    // Index 0 in the settings, although Video/Movies is the last entry of the sorted list.
    const int index = dialog.selectedClass();
    ASSERT_EQ(index, 0);
    typeInto(control<QLineEdit>(dialog, "edtDescription"), "Films");
    EXPECT_NE(classEntry(dialog, "Films"), nullptr);
    EXPECT_EQ(classEntry(dialog, "Video/Movies"), nullptr);
    EXPECT_EQ(dialog.selectedClass(), index) << "the renamed entry stays selected where it sorts";
    // Renaming sorts the list again: Archives, Audio and Executables come before Films, and
    // Pictures after it, so the entry moves from row 4 to row 3. The index in the settings stays
    // 0, and code that mixed the two up would go on editing another class.
    EXPECT_EQ(control<QListWidget>(dialog, "lstFileClasses")->row(classEntry(dialog, "Films")), 3);
    EXPECT_EQ(getConfig()->fileGroups[0].description, "Films") << "the settings in force take the name";
    EXPECT_EQ(host.applied.load(), 0) << "the views are not told: descriptions are not painted";

    uint32_t offered = 0;
    dialog.chooseColor = [&](QWidget*, uint32_t initial) {
        offered = initial;
        return std::optional<uint32_t>(0x00404040);
    };
    QTest::mouseClick(control<TColorPanel>(dialog, "clrClass"), Qt::LeftButton);
    // The function records the colour it is offered before it returns another, which shows that
    // the panel passes on the colour of the selected class.
    EXPECT_EQ(offered, 0x000000FFu) << "the dialog starts at the panel's colour";
    EXPECT_EQ(control<TColorPanel>(dialog, "clrClass")->color(), 0x00404040u);
    // The list entry carries its colour in a data role of its own, next to the text, and it has to
    // be updated together with the panel and the settings.
    EXPECT_EQ(classEntry(dialog, "Films")->data(Qt::UserRole + 1).toUInt(), 0x00404040u) << "swatch";
    EXPECT_EQ(getConfig()->fileGroups[0].color, 0x00404040u);
    EXPECT_EQ(getConfig()->fileGroups[0].ramp, buildColorRamp(0x00404040));
    EXPECT_EQ(host.applied.load(), 1);

    // A cancelled colour dialog changes nothing.
    dialog.chooseColor = [](QWidget*, uint32_t) { return std::optional<uint32_t>(); };
    // An empty optional stands for a colour dialog that was cancelled. Both a class panel and a
    // flat colour panel are tried, and the counter has to stay where it was.
    QTest::mouseClick(control<TColorPanel>(dialog, "clrClass"), Qt::LeftButton);
    QTest::mouseClick(control<TColorPanel>(dialog, "clrFile"), Qt::LeftButton);
    EXPECT_EQ(host.applied.load(), 1);
}

TEST_F(ConfigDialogTest, CancelReloadsTheFileClassesAndEveryControl) {
    // A value other than the default is put into the file, so that going back to the file can be
    // told from going back to the defaults.
    useConfigFile("<fontSize>9</fontSize>");
    TfrmConfig dialog(nullptr, host);
    dialog.show();
    QTest::mouseClick(control<QPushButton>(dialog, "btnAddClass"), Qt::LeftButton);
    clickBox(dialog, "chkScanADS");
    // setValue changes the slider without bringing its page to the front. Behavior, chosen by the
    // click on chkScanADS, therefore stays the current page, which the last check of this test
    // depends on.
    slider(dialog, "trkFontSize")->setValue(17);
    EXPECT_EQ(getConfig()->fontSize, 17);
    EXPECT_TRUE(getConfig()->scanADS);
    QTest::keyClick(&dialog, Qt::Key_Escape); // as Cancel
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(getConfig()->fontSize, 9);
    EXPECT_FALSE(getConfig()->scanADS);
    EXPECT_EQ(getConfig()->fileGroups.size(), 5u);
    // The dialog has a class list of its own besides the published one, and the reload has to drop
    // the added class from both.
    EXPECT_EQ(dialog.fileGroups().size(), 5u);
    EXPECT_EQ(slider(dialog, "trkFontSize")->value(), 9);

    // Shown again, it shows the settings in force.
    auto changed = std::make_shared<TConfig>(*getConfig());
    // The change is made on a copy that is then published, because a settings object already
    // published may be in use by its readers and is not altered.
    changed->zoomTimeMs = 8;
    publishConfig(changed);
    dialog.show();
    // The dialog existed before this publish, so the value can only come from filling the controls
    // again when it is shown.
    EXPECT_EQ(slider(dialog, "trkZoomTime")->value(), 8);
    EXPECT_EQ(control<QTabWidget>(dialog, "pgcPages")->currentIndex(), 2) << "the page left in front stays";
}

// Cancel does more than reload the file. The value in force afterwards is the one the slider can
// show, 100, and not the 500 that the file still holds; the views are told once.
TEST_F(ConfigDialogTest, CancelStoresTheClampedValueOfAnOutOfRangeSetting) {
    useConfigFile("<refreshDelayMs>500</refreshDelayMs>");
    TfrmConfig dialog(nullptr, host);
    dialog.show();
    EXPECT_EQ(getConfig()->refreshDelayMs, 500);
    dialog.reject();
    EXPECT_EQ(getConfig()->refreshDelayMs, 100);
    EXPECT_EQ(host.applied.load(), 1);
}

TEST_F(ConfigDialogTest, OkWithTheFileInAReadOnlyFolderShowsTheErrorClosesAndKeepsTheSettings) {
    const std::string folder = configFolder.makeFolder("readonly");
    const std::string readOnlyPath = folder + "/VoluscopeConfig.xml";
    // Set after the fixture's own path and before the dialog is made. TearDown puts back the path
    // from before the test, so this one needs no undoing.
    setConfigFilePath(readOnlyPath);
    // Read and execute rights let the folder be listed and entered, while the missing write right
    // keeps a file from being created in it.
    std::filesystem::permissions(folder,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const WithoutAccessOverride bound;

    TfrmConfig dialog(nullptr, host);
    QTimer::singleShot(0, &dialog, [&] {
        // One step down from the default of 5 gives 4. The change shows later that the settings
        // outlast the failed save.
        QTest::keyClick(slider(dialog, "trkZoomTime"), Qt::Key_Left);
        QTest::mouseClick(control<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    });
    // A failed save does not keep the dialog open or turn the result into a rejection. The failure
    // is told by the one message checked below.
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    const auto shown = messages.messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Error");
    // rfind with position 0 can match only at the start, so this tests for a prefix. The reason
    // that follows it is left open.
    EXPECT_EQ(shown[0].text.rfind("Error saving configuration:\n\n", 0), 0u) << shown[0].text;
    EXPECT_FALSE(fileExists(readOnlyPath));
    EXPECT_EQ(getConfig()->zoomTimeMs, 4) << "the settings stay in effect";
    // The write right is given back so that the temporary folder can be removed when the fixture
    // is destroyed.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

TEST_F(ConfigDialogTest, FlatColourPanelsProportionsAndTheHiddenLogBoxesAreStored) {
    TfrmConfig dialog(nullptr, host);
    dialog.chooseColor = [&](QWidget* parent, uint32_t initial) {
        // The function is given the dialog as parent, not the panel that was clicked.
        EXPECT_EQ(parent, &dialog);
        // The exclusive or inverts the three colour bytes and leaves the top byte alone:
        // 0x000099FF becomes 0x00FF6600. Each panel so gets a colour of its own that differs from
        // its default, and a panel wired to the wrong setting would be noticed.
        return std::optional<uint32_t>(initial ^ 0x00FFFFFF);
    };
    for (const char* name : {"clrDrive", "clrFolder", "clrFile", "clrFree", "clrUnknown"}) {
        QTest::mouseClick(control<TColorPanel>(dialog, name), Qt::LeftButton);
    }
    const TConfigPtr config = getConfig();
    EXPECT_EQ(config->driveColor, 0x000099FFu ^ 0x00FFFFFF);
    EXPECT_EQ(config->folderColor, 0x0099CCFFu ^ 0x00FFFFFF);
    EXPECT_EQ(config->fileColor, 0x00FFCC99u ^ 0x00FFFFFF);
    EXPECT_EQ(config->freeColor, 0x00008000u ^ 0x00FFFFFF);
    EXPECT_EQ(config->unknownColor, 0x00808080u ^ 0x00FFFFFF);
    EXPECT_EQ(config->unknownRamp, buildColorRamp(0x00808080 ^ 0x00FFFFFF));
    // Five panels with one store each, so no click was lost and none stored twice.
    EXPECT_EQ(host.applied.load(), 5);

    slider(dialog, "trkProportions")->setValue(60);
    // The two ends of the slider give 1 + 60 / 10 = 7 and 1 - 60 / 100 = 0.4. The position is
    // stored beside the factor derived from it.
    EXPECT_DOUBLE_EQ(getConfig()->proportionsFactor, 7.0);
    slider(dialog, "trkProportions")->setValue(-60);
    EXPECT_DOUBLE_EQ(getConfig()->proportionsFactor, 0.4);
    EXPECT_EQ(getConfig()->proportions, -60);
    // This box is never visible, so it is set from code and not clicked. The change still has to
    // be stored at once, like that of a visible box.
    box(dialog, "chkLogDebug")->setChecked(true);
    EXPECT_TRUE(getConfig()->logDebug);
}
