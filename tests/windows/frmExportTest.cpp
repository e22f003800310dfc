// The export dialog over a real main window and view on real temporary trees, with its own
// configuration file: the timed preview, exports on the worker (cancel, busy state, failed
// writes, a closed view), the template menu and the configuration flows.
#include "windows/frmExport.h"

#include "cache/dataCache.h"
#include "config/config.h"
#include "config/configFile.h"
#include "config/exportConfig.h"
#include "export/exportConfigFile.h"
#include "export/exportConfigs.h"
#include "support/recordingMessages.h"
#include "support/tempTree.h"
#include "treemap/treeMapNode.h"
#include "util/treeLock.h"
#include "windowTestSupport.h"
#include "windows/frmMain.h"
#include "windows/frmView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

using namespace voluscope;
using voluscope::testing::processEventsUntil;
using voluscope::testing::RecordedMessage;
using voluscope::testing::RecordingMessages;
using voluscope::testing::TempTree;

namespace {

// Status text expected after both ways of stopping an export: a click on the export button and
// closing the dialog.
const char* const kAborted = "Export aborted, output file is incomplete";

// Binary mode keeps CR LF pairs as they are in the file, which the comparisons with "\r\n" rely
// on. A file that cannot be opened reads as an empty string, so tests that care about its
// existence ask exists() too.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// caller hands the path on. An existing file is replaced.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Looks at the entry itself without following a link, so a dangling link counts as existing. Any
// error from lstat counts as not existing.
bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The captions of the questions and messages shown so far.
std::vector<std::string> texts(const RecordingMessages& messages) {
    std::vector<std::string> result;
    for (const auto& message : messages.messages()) {
        result.push_back(message.text);
    }
    return result;
}

// A main window showing one view of `tree`, the export dialog prepared for that view and
// shown, and a configuration file of the test's own.
class ExportDialogTest : public ::testing::Test {
public:
    // Declared first and therefore destroyed last: the configuration file, the pipes and the
    // exported files live in this folder.
    TempTree scratch;
    RecordingMessages messages;
    // This initialiser and the next run when the fixture is constructed, before SetUp() switches
    // the path, so they hold the process-wide state that TearDown() puts back.
    std::string previousConfigPath = configFilePath();
    TConfigPtr previousConfig = getConfig();
    std::unique_ptr<TfrmMain> window;
    std::unique_ptr<TfrmExport> dialog;
    // Not owned here. It is set by open() and valid only as long as the main window keeps the
    // view; a test that closes the view must follow it through a QPointer.
    TfrmView* view = nullptr;
    // Collects each request that reaches the save dialog, so an empty list proves that an export
    // ended before asking for a file name.
    std::vector<TFileDialogRequest> saveRequests;
    std::string savePath; // what the save dialog answers
    std::string openPath; // what the open dialog answers
    // What the text prompt answers. It holds no text until a test assigns some.
    std::optional<std::string> input;

    // The path has to change before the load; in the other order the configuration would be read
    // from the previous path.
    void SetUp() override {
        setConfigFilePath(scratch.path("VoluscopeConfig.xml"));
        loadConfig();
    }

    // The dialog goes before the window that owns the view it was prepared for, and both are gone
    // before the earlier configuration is published again. This also runs after a fatal assertion
    // in the test body; resetting a pointer that open() never filled does nothing.
    void TearDown() override {
        dialog.reset();
        window.reset();
        publishConfig(previousConfig);
        setConfigFilePath(previousConfigPath);
    }

    // Needs a tree that already has its files, because it returns only after the first scan is
    // complete. A test that wants other settings in the dialog publishes them before this call.
    void open(const TempTree& tree) {
        window = std::make_unique<TfrmMain>(std::vector<TRequestedScan>{{tree.root(), {}}});
        window->resize(900, 600);
        window->show();
        // Waits for a settled tree: one view, a root, and neither a scan nor a filter run under
        // way. Without this, element counts and previews would depend on how far the scan had got.
        ASSERT_TRUE(processEventsUntil([&] {
            const std::vector<TfrmView*> all = window->views();
            return all.size() == 1 && all[0]->core().root() && !all[0]->core().isMasterScanning() &&
                   !all[0]->core().isFiltering();
        }));
        view = window->views()[0];
        // Created without a parent so that the unique_ptr is the sole owner; a parent widget would
        // delete the dialog as well.
        dialog = std::make_unique<TfrmExport>(nullptr);
        // Stands in for the modal file dialog, which would otherwise wait for a user. The lambdas
        // capture the fixture and read savePath, openPath and input when called, so a test can
        // change the answers after open().
        dialog->saveFileDialog = [this](const TFileDialogRequest& request) {
            saveRequests.push_back(request);
            return savePath;
        };
        dialog->openFileDialog = [this](const TFileDialogRequest&) { return openPath; };
        dialog->inputText = [this](const std::string&, const std::string&, const std::string&) {
            return input;
        };
        dialog->prepareFor(*view);
        dialog->show();
    }

    template <typename Widget>
    Widget* child(const char* name) const {
        // Looks the widget up by object name and type. A missing one is reported with EXPECT,
        // since the ASSERT macros need a function returning void; the caller still receives the
        // null pointer.
        Widget* widget = dialog->findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QComboBox* configList() const { return child<QComboBox>("cmbConfig"); }
    QPlainTextEdit* edit(const char* name) const { return child<QPlainTextEdit>(name); }

    // Entries in the order of the combo box. The tests rely on that order matching exportConfigs,
    // for instance index 2 for "Summary".
    std::vector<std::string> listed() const {
        std::vector<std::string> result;
        for (int index = 0; index < configList()->count(); ++index) {
            result.push_back(configList()->itemText(index).toStdString());
        }
        return result;
    }
    void select(const char* description) const {
        // findText() matches the whole text including case and gives -1 when nothing fits. Setting
        // the index that is already current makes Qt report no change, so to select an entry anew
        // a test has to go to another one first.
        const int index = configList()->findText(description);
        ASSERT_GE(index, 0) << description;
        configList()->setCurrentIndex(index);
    }
    // Setting the text from code counts as an edit: it starts the delayed preview just as typing
    // does.
    void setTemplates(const char* header, const char* detail, const char* footer) const {
        edit("memHeader")->setPlainText(header);
        edit("memDetail")->setPlainText(detail);
        edit("memFooter")->setPlainText(footer);
    }
    // The preview edit's text with the CR LF pairs as single line breaks.
    std::string shownPreview() const { return edit("memPreview")->toPlainText().remove('\r').toStdString(); }
    // Triggers the export and processes events until the worker is done. An export that is refused
    // or declined before it starts never makes the dialog busy, so the wait ends at once and the
    // same helper serves both cases.
    void runExport(const std::string& path) {
        savePath = path;
        dialog->action("actExport")->trigger();
        ASSERT_TRUE(processEventsUntil([&] { return !dialog->isBusy(); }));
    }
};

// An export into a named pipe whose reader does not read yet: the worker blocks in a write
// with the export under way, until drain() reads.
class BlockedExport {
public:
    BlockedExport(ExportDialogTest& test, const std::string& path) : path_(path) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        // The reading end must be open before the export starts, because opening a pipe for
        // writing blocks while it has no reader. O_NONBLOCK lets this open succeed without a
        // writer and keeps later reads from blocking.
        reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(reader_, 0);
        // The answer has to be queued before the trigger, since the question is asked while the
        // action runs.
        test.messages.answerNext(TMessageAnswer::yes); // overwrite the existing pipe
        test.savePath = path;
        test.dialog->action("actExport")->trigger();
    }
    // Tests drain until the dialog is no longer busy before this runs. Closing the only reader
    // while the worker still writes would turn its blocked write into a broken pipe error.
    ~BlockedExport() { ::close(reader_); }
    // Reads what is there; the pipe's writer goes on.
    void drain() {
        char buffer[65536];
        ssize_t got = 0;
        // The loop ends on 0, when the writer has closed the pipe, and on -1, when the pipe is
        // empty for now. Neither case blocks, so this can be called again and again from the event
        // loop's condition.
        while ((got = ::read(reader_, buffer, sizeof buffer)) > 0) {
            received += std::string(buffer, static_cast<size_t>(got));
        }
    }
    // Everything read so far, added up over the calls of drain().
    std::string received;

private:
    std::string path_;
    int reader_ = -1;
};

// Files whose detail lines (202 bytes each) fill a pipe's buffer many times over.
void makeManyFiles(const TempTree& tree, int count) {
    for (int index = 0; index < count; ++index) {
        tree.makeFile(std::string("d") + std::to_string(index % 10) + "/f" + std::to_string(index),
                      10 + index);
    }
}
// Folders yield nothing; a file yields its path padded with dots to 200 characters, then CR LF,
// hence 202 bytes. This needs paths of at most 200 bytes. A thousand files make 202,000 bytes,
// more than the 65,536 a Linux pipe holds by default, so the worker is sure to block.
const char* const kLongLines = "{if{<%isfile%>}=={true}?{{rightpad{<%file%>}{.}{200}}{&br}}}";

} // namespace

TEST_F(ExportDialogTest, PreviewOfAThousandElementsShowsAHundredDetailsAndCountsOneHundredAndOne) {
    TempTree tree;
    // The focus folder, 9 folders and 990 files: 1,000 elements.
    for (int index = 0; index < 990; ++index) {
        tree.makeFile(std::string("d") + std::to_string(index % 9) + "/f" + std::to_string(index), 1);
    }
    open(tree);
    // Lets the preview of the initial configuration finish first, so that the time measured below
    // belongs to the new templates.
    ASSERT_TRUE(processEventsUntil([&] { return !shownPreview().empty(); })) << "the opening previews";
    QElapsedTimer sinceChange;
    sinceChange.start();
    setTemplates("H{&br}", "<%count%>{&br}", "F<%count%>");
    // Checked without processing events in between, so the timer has had no chance to fire and the
    // old preview must still be there.
    EXPECT_NE(shownPreview().substr(0, 2), "H\n") << "the edit waits for the timer";

    std::string expected = "H\n";
    for (int count = 1; count <= 100; ++count) {
        expected += std::to_string(count) + "\n";
    }
    // The footer shows 101, which is neither the 100 detail lines shown nor the 1,000 elements of
    // the tree.
    expected += "F101";
    ASSERT_TRUE(processEventsUntil([&] { return shownPreview() == expected; })) << shownPreview();
    // The limit is 50 ms below the interval because timers may fire slightly early. There is no
    // upper limit, so a slow machine does not fail the test.
    EXPECT_GE(sinceChange.elapsed(), 250) << "shown by the 300 ms timer after the last change";
}

TEST_F(ExportDialogTest, AnEmptyPreviewAsksFirstAndNoWritesNothing) {
    TempTree tree;
    tree.makeFile("a.txt", 10);
    open(tree);
    // The footer is two spaces, not nothing: output made of blanks alone also counts as empty for
    // the question, yet the spaces are written once the user goes on.
    setTemplates("", "", "  ");
    const std::string path = scratch.path("empty.txt");
    // No answer is queued, and an unqueued question is answered No.
    runExport(path);
    EXPECT_EQ(texts(messages),
              std::vector<std::string>{"Current configuration seems to produce an empty file. Continue?"});
    EXPECT_EQ(messages.messages().at(0).caption, "Configuration check");
    EXPECT_TRUE(saveRequests.empty()) << "No ends the export before the save dialog";
    EXPECT_FALSE(exists(path));

    // Yes goes on: an empty file.
    messages.answerNext(TMessageAnswer::yes);
    runExport(path);
    EXPECT_EQ(saveRequests.size(), 1u);
    EXPECT_TRUE(exists(path));
    EXPECT_EQ(readFile(path), "  ");
    EXPECT_EQ(dialog->statusText(), "Export completed");
}

TEST_F(ExportDialogTest, TheExportButtonDuringAnExportCancelsAfterTheCurrentFile) {
    TempTree tree;
    makeManyFiles(tree, 1000);
    open(tree);
    setTemplates("", kLongLines, "END");
    BlockedExport run(*this, scratch.path("pipe"));
    // Can be checked without waiting, because the trigger in the constructor of BlockedExport
    // starts the export before it returns.
    ASSERT_TRUE(dialog->isBusy());
    EXPECT_EQ(dialog->statusText(), "Exporting...");
    EXPECT_TRUE(child<QProgressBar>("pbExport")->isVisible());

    QTest::mouseClick(child<QToolButton>("btnExport"), Qt::LeftButton);
    EXPECT_TRUE(dialog->isBusy()) << "the run stops at its next file, not at once";
    // Draining belongs inside the condition: the worker sits in a blocked write and can notice the
    // cancel only after the pipe has room again.
    ASSERT_TRUE(processEventsUntil([&] {
        run.drain();
        return !dialog->isBusy();
    }));
    // The worker may write its last bytes between the final drain and the busy check, so what is
    // left in the pipe is collected once more.
    run.drain();
    EXPECT_EQ(dialog->statusText(), kAborted);
    EXPECT_FALSE(child<QProgressBar>("pbExport")->isVisible());
    EXPECT_TRUE(run.received.ends_with("END")) << "the footer is still written";
    EXPECT_LT(run.received.size(), 1000u * 202u) << "not every file was written";
    // Each complete line has 202 bytes and the footer 3. With 400 lines that is 80,803 bytes, and
    // 80,803 modulo 202 is 3; a line cut in the middle would give another remainder.
    EXPECT_EQ(run.received.size() % 202u, 3u) << "whole detail lines, then the footer";
}

TEST_F(ExportDialogTest, TheBusyStateDisablesExactlyTheListedControls) {
    TempTree tree;
    makeManyFiles(tree, 1000);
    open(tree);
    dialog->action("actConfig")->trigger(); // the configuration buttons show
    setTemplates("", kLongLines, "");
    // Both lists are checked twice, disabled during the export and enabled after it, so a control
    // that was disabled all along would fail too.
    const char* const editing[] = {"btnConfig",
                                   "btnImportConfig",
                                   "cmbConfig",
                                   "edtPreferredFileName",
                                   "edtPreferredFileExtension",
                                   "cmbBlockSorting",
                                   "cmbFineSorting",
                                   "chkDescending",
                                   "memHeader",
                                   "memDetail",
                                   "memFooter",
                                   "memPreview"};
    const char* const configActions[] = {"btnSaveConfig", "btnDeleteConfig", "btnExportConfig"};
    const auto enabled = [&](const char* name) { return child<QWidget>(name)->isEnabled(); };
    const QString exportHint = dialog->action("actExport")->toolTip();
    EXPECT_EQ(exportHint, "Export to file");
    {
        // The inner block limits the life of the pipe: it is closed once the export has stopped
        // and before the controls are checked again.
        BlockedExport run(*this, scratch.path("pipe"));
        ASSERT_TRUE(dialog->isBusy());
        for (const char* name : editing) {
            EXPECT_FALSE(enabled(name)) << name;
        }
        for (const char* name : configActions) {
            EXPECT_FALSE(enabled(name)) << name;
        }
        EXPECT_TRUE(enabled("btnExport")) << "Export stays enabled to cancel";
        EXPECT_EQ(dialog->action("actExport")->toolTip(), "Cancel current export");
        EXPECT_TRUE(child<QTabWidget>("pcConfig")->isEnabled()) << "pages stay browsable";

        // Closing the dialog meanwhile stops the export and closes once it has stopped.
        dialog->reject();
        EXPECT_TRUE(dialog->isVisible());
        ASSERT_TRUE(processEventsUntil([&] {
            run.drain();
            return !dialog->isBusy();
        }));
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->statusText(), kAborted);
    }
    // isEnabled() does not depend on visibility, so the check holds although the dialog is now
    // hidden.
    for (const char* name : editing) {
        EXPECT_TRUE(enabled(name)) << name;
    }
    for (const char* name : configActions) {
        EXPECT_TRUE(enabled(name)) << name;
    }
    EXPECT_EQ(dialog->action("actExport")->toolTip(), "Export to file");
}

TEST_F(ExportDialogTest, AFailedWriteEndsTheExportWithTheSystemsReason) {
    TempTree tree;
    tree.makeFile("a.txt", 10);
    open(tree);
    select("Simple file list");
    messages.answerNext(TMessageAnswer::yes); // /dev/full exists
    // On Linux /dev/full opens normally and fails each write with ENOSPC, so this reaches the
    // error path of a running export and not that of opening the file.
    runExport("/dev/full");
    EXPECT_EQ(dialog->statusText().toStdString(),
              "Export failed, output file is incomplete: " + std::string(std::strerror(ENOSPC)));

    // A file that cannot be opened: the message, and the status as it was.
    runExport(scratch.path("missing/folder/out.txt"));
    ASSERT_FALSE(messages.messages().empty());
    EXPECT_EQ(messages.messages().back().caption, "File error");
    EXPECT_EQ(messages.messages().back().text, "Cannot open file for writing");
    EXPECT_FALSE(exists(scratch.path("missing")));
}

TEST_F(ExportDialogTest, AViewClosedWhileTheDialogIsOpenLeavesNothingToExport) {
    TempTree tree;
    tree.makeFile("a.txt", 10);
    open(tree);
    ASSERT_TRUE(processEventsUntil([&] { return !shownPreview().empty(); }));
    // Becomes null when the view object is destroyed, which tells a view that is merely closed
    // from one that is gone.
    const QPointer<TfrmView> closed = view;
    view->subWindow()->close();
    ASSERT_TRUE(processEventsUntil([&] { return window->views().empty(); }));

    // Closing, then gone: both refuse before any question or file dialog.
    const std::string path = scratch.path("out.txt");
    // The first pass runs without waiting for the deletion, the second after it. Each adds one
    // message, hence the sizes 1 and 2.
    for (const bool deleted : {false, true}) {
        if (deleted) {
            ASSERT_TRUE(processEventsUntil([&] {
                // Deferred deletions are sent explicitly, because processing events by hand
                // outside a running event loop does not deliver them.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return closed.isNull();
            }));
        }
        runExport(path);
        ASSERT_EQ(messages.messages().size(), deleted ? 2u : 1u);
        EXPECT_EQ(messages.messages().back().caption, "Export");
        EXPECT_EQ(messages.messages().back().text, "The view to export has been closed or shows nothing.\n"
                                                   "Nothing was written.");
        EXPECT_TRUE(saveRequests.empty());
        EXPECT_FALSE(exists(path));
        EXPECT_EQ(shownPreview(), "") << "the preview has nothing to show either";
    }
}

TEST_F(ExportDialogTest, AFocusReleasedWhileTheDialogIsOpenExportsWhereTheViewWentTo) {
    TempTree tree;
    tree.makeFile("a.txt", 10);
    tree.makeFile("Sub/b.bin", 20);
    open(tree);
    TViewCore& core = view->core();
    // Reads the focus under the read lock, as the tree may be changed by other threads. The name
    // is returned as a copy and stays usable after the lock is released.
    const auto focusName = [&] {
        const TReadGuard read(window->cache());
        return core.focus() ? core.focus()->getName() : std::string();
    };
    {
        TTreeMapNode* sub = nullptr;
        // The lock covers the search and setFocus(), so the node found cannot vanish in between.
        // The block ends before events are processed again; holding the lock during the wait would
        // keep out whoever needs to change the tree.
        const TReadGuard read(window->cache());
        core.root()->forEachChild([&](TTreeMapNode* child) {
            if (child->getName() == "Sub") {
                sub = child;
            }
        });
        ASSERT_NE(sub, nullptr);
        core.setFocus(sub, true);
    }
    ASSERT_TRUE(processEventsUntil([&] { return focusName() == "Sub"; }));
    select("Simple file list");
    dialog->runPreview();
    ASSERT_TRUE(processEventsUntil([&] { return shownPreview() == tree.path("Sub/b.bin") + "\n"; }));

    // Removes the focused folder on disk only. The view has to notice by itself, drop the node and
    // return the focus to the root, whose name is the full path of the tree.
    std::filesystem::remove_all(tree.path("Sub"));
    ASSERT_TRUE(processEventsUntil([&] { return focusName() == tree.root(); }))
        << "the view took its focus back";
    const std::string path = scratch.path("out.txt");
    runExport(path);
    EXPECT_EQ(dialog->statusText(), "Export completed");
    // The export was prepared while Sub had the focus, yet it lists the remaining file of the
    // root. The file keeps the CR LF that shownPreview() strips.
    EXPECT_EQ(readFile(path), tree.path("a.txt") + "\r\n");
}

TEST_F(ExportDialogTest, TheTemplateMenuInsertsItsTextAtTheCaretOrOverTheSelection) {
    TempTree tree;
    open(tree);
    const auto item = [&](const char* caption) {
        // Menu captions double the ampersand, as a single one would mark a shortcut letter. The
        // caption "{&&br}" therefore inserts "{&br}".
        for (QAction* action : child<QMenu>("pmTemplate")->findChildren<QAction*>()) {
            if (action->text() == caption) {
                return action;
            }
        }
        ADD_FAILURE() << caption;
        return static_cast<QAction*>(nullptr);
    };
    QPlainTextEdit* detail = edit("memDetail");
    // The current page decides which edit receives the text, so the page must be chosen before an
    // item is triggered.
    child<QTabWidget>("pcConfig")->setCurrentIndex(2); // Detail
    detail->setPlainText("");
    item("{&&br}")->trigger();
    EXPECT_EQ(detail->toPlainText(), "{&br}");

    detail->setPlainText("abcXdef");
    QTextCursor cursor = detail->textCursor();
    // Position 3 to 4 with KeepAnchor selects the X, which the inserted text then replaces.
    cursor.setPosition(3);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    detail->setTextCursor(cursor);
    item("<%file%>")->trigger();
    EXPECT_EQ(detail->toPlainText(), "abc<%file%>def");

    child<QTabWidget>("pcConfig")->setCurrentIndex(0); // Global parameters: nothing
    item("{&&tab}")->trigger();
    EXPECT_EQ(detail->toPlainText(), "abc<%file%>def");
    EXPECT_EQ(edit("memHeader")->toPlainText(), "");
}

TEST_F(ExportDialogTest, SavingUnderABuiltInDescriptionAsksToReplaceIt) {
    TempTree tree;
    open(tree);
    EXPECT_EQ(listed(), (std::vector<std::string>{"Grouped by folder", "Simple file list", "Summary"}));
    select("Simple file list");
    setTemplates("head", "detail", "foot");
    input = "Summary";

    // With no answer queued the question is answered No, and entry 2 must remain the built-in one.
    dialog->action("actSaveConfig")->trigger(); // answered No
    EXPECT_EQ(dialog->statusText(), "Export configuration save aborted");
    EXPECT_TRUE(getConfig()->exportConfigs[2]->builtin);

    messages.answerNext(TMessageAnswer::yes);
    dialog->action("actSaveConfig")->trigger();
    EXPECT_EQ(dialog->statusText(), "Export configuration saved");
    const std::vector<RecordedMessage> asked = messages.messages();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].caption, "Duplicate description");
    EXPECT_EQ(listed(), (std::vector<std::string>{"Grouped by folder", "Simple file list", "Summary"}));
    EXPECT_EQ(configList()->currentText(), "Summary");
    const TExportConfig& saved = *getConfig()->exportConfigs[2];
    EXPECT_FALSE(saved.builtin);
    EXPECT_EQ(saved.detailFormat, "detail");
    EXPECT_EQ(edit("memFooter")->toPlainText(), "foot");
    // "Total size:" has 11 characters. The saved configuration takes the place of the built-in in
    // the list, while the built-in definition itself keeps its footer.
    EXPECT_EQ(builtinExportConfigs()[2]->footerFormat.substr(0, 11), "Total size:")
        << "the built-in is not changed";

    // The configuration file holds the three, the new one in the built-in's place.
    TConfig stored;
    ASSERT_TRUE(loadConfigFile(stored, configFilePath()));
    ASSERT_EQ(stored.exportConfigs.size(), 3u);
    EXPECT_EQ(stored.exportConfigs[2]->headerFormat, "head");
}

TEST_F(ExportDialogTest, DeletingTheOnlyUserConfigurationBringsBackTheBuiltIns) {
    auto mine = std::make_shared<TExportConfig>();
    mine->version = 2;
    mine->description = "Mine";
    mine->detailFormat = "<%file%>";
    // The settings are copied, changed and published as a new object, leaving the published one
    // untouched for whoever still holds it. This happens before open(), which fills the dialog's
    // list.
    auto settings = std::make_shared<TConfig>(*getConfig());
    settings->exportConfigs = {mine};
    publishConfig(settings);
    TempTree tree;
    open(tree);
    EXPECT_EQ(listed(), std::vector<std::string>{"Mine"});
    EXPECT_EQ(edit("memDetail")->toPlainText(), "<%file%>");

    messages.answerNext(TMessageAnswer::yes);
    dialog->action("actDeleteConfig")->trigger();
    EXPECT_EQ(dialog->statusText(), "Export configuration deleted");
    EXPECT_EQ(listed(), (std::vector<std::string>{"Grouped by folder", "Simple file list", "Summary"}));
    EXPECT_EQ(configList()->currentIndex(), 0);
    EXPECT_EQ(edit("memDetail")->toPlainText(),
              QString::fromStdString(builtinExportConfigs()[0]->detailFormat).remove('\r'));

    // A built-in configuration is not deleted.
    dialog->action("actDeleteConfig")->trigger();
    const RecordedMessage refused = messages.messages().back();
    EXPECT_EQ(refused.caption, "Configuration delete");
    EXPECT_EQ(refused.text, "This is a builtin configuration. Cannot delete it.\n\nIf you want to customize "
                            "builtin configurations\nfirst store them in your local config file");
    EXPECT_EQ(listed().size(), 3u);
}

TEST_F(ExportDialogTest, ImportsThatFail) {
    TempTree tree;
    open(tree);
    const std::string wrongRoot = scratch.path("list.xml");
    // Well-formed XML whose root is the list element and not a single configuration. That is
    // reported in the status text alone, whereas the unfinished XML below also brings up a
    // message.
    writeFile(wrongRoot, "<exportConfigs><exportConfig version=\"2\"><description>X</description>"
                         "</exportConfig></exportConfigs>");
    openPath = wrongRoot;
    dialog->action("actImportConfig")->trigger();
    EXPECT_EQ(dialog->statusText(), "Configuration not found");
    EXPECT_TRUE(messages.messages().empty());

    const std::string broken = scratch.path("broken.xml");
    writeFile(broken, "<exportConfig><description>");
    openPath = broken;
    dialog->action("actImportConfig")->trigger();
    EXPECT_EQ(dialog->statusText(), "Error importing configuration");
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "Error");
    EXPECT_TRUE(messages.messages()[0].text.starts_with("Error importing configuration:\n\n"));
    // The fixed beginning including both line breaks has 32 characters, so a size above 33 leaves
    // at least two for the reason.
    EXPECT_GT(messages.messages()[0].text.size(), 33u) << "with the reason";
    EXPECT_EQ(listed().size(), 3u);
}

TEST_F(ExportDialogTest, AConfigurationWithoutVersionAsksAtImportAndAtEverySelection) {
    TempTree tree;
    open(tree);
    const std::string file = scratch.path("old.xml");
    writeFile(file, "<exportConfig><description>Old</description><detailFormat></detailFormat>"
                    "<blockSorting>none</blockSorting></exportConfig>");
    openPath = file;
    const char* const question = "The imported configuration has no version number.\n"
                                 "This may lead to incompatibility issues.\n\nContinue anyway?";

    dialog->action("actImportConfig")->trigger(); // No at the import
    EXPECT_EQ(dialog->statusText(), "Configuration import aborted");
    EXPECT_EQ(listed().size(), 3u);

    // Two answers are needed: one for the import, one for the selection made when the list is
    // refilled with the new entry. Together with the declined import that makes three questions.
    for (int answer = 0; answer < 2; ++answer) {
        messages.answerNext(TMessageAnswer::yes);
    }
    dialog->action("actImportConfig")->trigger();
    EXPECT_EQ(dialog->statusText(), "Configuration import completed");
    EXPECT_EQ(configList()->currentText(), "Old");
    EXPECT_EQ(texts(messages), (std::vector<std::string>{question, question, question}))
        << "asked at the import and at the selection of the refilled list";

    // A configuration with a version is selected without a question, so the count stays at three.
    // Leaving "Old" is also what makes selecting it below a change of index.
    select("Summary");
    EXPECT_EQ(messages.messages().size(), 3u);
    edit("memDetail")->setPlainText("kept?");
    select("Old"); // No: the fields are cleared
    EXPECT_EQ(messages.messages().size(), 4u);
    EXPECT_EQ(edit("memDetail")->toPlainText(), "");
    EXPECT_EQ(edit("memFooter")->toPlainText(), "");
    EXPECT_EQ(child<QComboBox>("cmbBlockSorting")->currentIndex(), 0);
    EXPECT_EQ(messages.messages()[3].caption, "Configuration check");
}

TEST_F(ExportDialogTest, AnExportedConfigurationImportsBackEqual) {
    TempTree tree;
    open(tree);
    select("Grouped by folder");
    // The following edits are made in the fields and not saved, so the exported file must come
    // from what the dialog shows and not from the stored configuration.
    edit("memHeader")->setPlainText("Report of <%pathfile%>{&br}");
    child<QComboBox>("cmbFineSorting")->setCurrentIndex(2);
    child<QCheckBox>("chkDescending")->setChecked(false);
    const std::string path = scratch.path("grouped.xml");
    savePath = path;
    dialog->action("actExportConfig")->trigger();
    EXPECT_EQ(dialog->statusText(), "Configuration exported");
    ASSERT_EQ(saveRequests.size(), 1u);
    EXPECT_EQ(saveRequests[0].proposedName, "Grouped by folder");
    EXPECT_EQ(saveRequests[0].filter, "XML file (*.xml)");
    EXPECT_EQ(saveRequests[0].defaultSuffix, "xml");
    EXPECT_TRUE(readFile(path).find("<exportConfig version=\"2\">") != std::string::npos);

    // The built-in with the same three edits applied: fine sorting index 2 stands for "name" and
    // the cleared check box for "asc". An imported configuration is never marked as built-in, so
    // that flag is cleared as well.
    TExportConfig expected = *builtinExportConfigs()[0];
    expected.builtin = false;
    expected.headerFormat = "Report of <%pathfile%>{&br}";
    expected.fineSorting = "name";
    expected.fineSortingDirection = "asc";
    const TExportConfigImport imported = importExportConfigFile(path);
    ASSERT_EQ(imported.status, TExportConfigImport::TStatus::imported);
    EXPECT_EQ(imported.config, expected);
    EXPECT_EQ(getConfig()->exportConfigs[0], builtinExportConfigs()[0]) << "the list is not changed";

    // Exporting again over the file asks first.
    dialog->action("actExportConfig")->trigger();
    EXPECT_EQ(messages.messages().back().text, "File already exists. Overwrite?");
    EXPECT_EQ(messages.messages().back().caption, "File check");
}

TEST_F(ExportDialogTest, AnExportEqualsTheHeadlessExportByteForByte) {
    TempTree tree;
    tree.makeFile("a.txt", 1536);
    tree.makeFile("Sub/b.bin", 1048576);
    tree.makeFile("Sub/c/d.dat", 5000);
    open(tree);
    select("Grouped by folder");
    const std::string fromDialog = scratch.path("dialog.txt");
    runExport(fromDialog);
    EXPECT_EQ(dialog->statusText(), "Export completed");
    EXPECT_EQ(saveRequests.at(0).proposedName, "File report");
    EXPECT_EQ(saveRequests.at(0).filter, "Text file (*.txt)");
    EXPECT_EQ(saveRequests.at(0).defaultSuffix, "txt");

    const std::string fromCommandLine = scratch.path("headless.txt");
    scratch.makeFolder("config");
    // Runs the program as a separate process with a configuration folder of its own, so neither
    // the user's settings nor this test's influence it. The timeout keeps a hanging run from
    // blocking the tests, and the quotes allow spaces in the paths.
    const std::string command =
        "XDG_CONFIG_HOME='" + scratch.path("config") + "' timeout 120 '" + VOLUSCOPE_EXECUTABLE + "' scan '" +
        tree.root() + "' export 'Grouped by folder' '" + fromCommandLine + "' < /dev/null 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string expected = readFile(fromCommandLine);
    // Checks the start of the reference first; otherwise two empty files would pass as equal.
    EXPECT_TRUE(expected.starts_with(std::string("\r\n").append(tree.root()).append(" ["))) << expected;
    EXPECT_EQ(readFile(fromDialog), expected);
}

TEST_F(ExportDialogTest, TheKeyboardReachesTheToolbarAndAltEExports) {
    TempTree tree;
    tree.makeFile("a.txt", 10);
    open(tree);
    EXPECT_EQ(child<QToolButton>("btnExport")->text(), "&Export");
    EXPECT_EQ(child<QToolButton>("btnSaveConfig")->text(), "&Save configuration");
    EXPECT_EQ(child<QToolButton>("btnDeleteConfig")->text(), "Dele&te configuration");
    EXPECT_EQ(child<QToolButton>("btnImportConfig")->focusPolicy(), Qt::TabFocus);
    savePath = scratch.path("by-keyboard.txt");
    // Shortcuts are delivered only to the active window, so the key is sent after the activation
    // has taken effect.
    dialog->activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return dialog->isActiveWindow(); }));
    QTest::keyClick(dialog.get(), Qt::Key_E, Qt::AltModifier);
    // The dialog is not busy before the key is handled either, so the condition also requires the
    // save request; without it the wait could end before the export began.
    ASSERT_TRUE(processEventsUntil([&] { return !saveRequests.empty() && !dialog->isBusy(); }));
    EXPECT_TRUE(exists(savePath));
}

TEST_F(ExportDialogTest, ACompareViewOffersTheChangesConfiguration) {
    TempTree tree;
    tree.makeFile("kept.bin", 4096);
    tree.makeFile("docs/notes.txt", 8192);
    open(tree);
    std::vector<std::string> builtins;
    for (const TExportConfigPtr& builtin : builtinExportConfigs()) {
        builtins.push_back(builtin->description);
    }
    EXPECT_EQ(listed(), builtins) << "a view that is not compared has nothing for it";

    const std::string saved = scratch.path("before.json");
    const int fd = ::open(saved.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // The scan is written to a descriptor that the caller opens and closes. An empty string means
    // that it succeeded.
    EXPECT_EQ(view->core().saveScan(fd, false), "");
    ::close(fd);
    ASSERT_TRUE(view->core().compareWithSavedScan(saved));
    // The comparison becomes available some time after the call is accepted, so the dialog is
    // prepared again only once the view has it.
    ASSERT_TRUE(processEventsUntil([&] { return view->core().viewComparison() != nullptr; }));
    // The choices offered depend on the view at the time of this call, so it is repeated after
    // each change of the comparison.
    dialog->prepareFor(*view);
    std::vector<std::string> withChanges = builtins;
    withChanges.push_back("Changes");
    EXPECT_EQ(listed(), withChanges);

    // Selected, it lists the changes (none here), not every element with its change.
    select("Changes");
    ASSERT_TRUE(processEventsUntil([&] { return shownPreview().rfind("Changes in ", 0) == 0; }))
        << shownPreview();
    // The saved scan was taken from this same unchanged tree, so there is nothing to list and the
    // count is 0.
    EXPECT_NE(shownPreview().find("\nChanges: 0"), std::string::npos) << shownPreview();
    EXPECT_EQ(shownPreview().find("unchanged"), std::string::npos) << shownPreview();
    EXPECT_EQ(child<QComboBox>("cmbFineSorting")->currentIndex(), 1) << "largest change first";

    // Once the view is compared no more, the list is the stored one again.
    view->core().setComparison(nullptr);
    dialog->prepareFor(*view);
    EXPECT_EQ(listed(), builtins);
}
