// Cleanup actions run for real: hostile names reach a recording program as exactly one
// argument in every mode and run nothing else; output and failures; the question asked
// first; the refresh choices in a view; the element menu's entries and shortcuts.
#include "cache/dataCache.h"
#include "support/recordingMessages.h"
#include "support/temporarySettings.h"
#include "util/log.h"
#include "viewWindowFixture.h"
#include "windows/cleanupRunner.h"
#include "windows/elementMenu.h"
#include "windows/paintBox32.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace voluscope;
using namespace voluscope::testing;

namespace {

using Words = std::vector<std::string>;

// Runs cleanup actions as real child processes and checks what they leave behind: recorded
// arguments, log lines, messages and files. A small shell script writes its arguments to a record
// file, which readRecord splits into words again. The CleanupRunner tests start actions on a
// runner directly through runToEnd, while the view tests select an element in an open window and
// let the view start the action. Both have to keep processing events while they wait for an action
// to end.
void writeScript(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the whole text is written
    // before the file is made executable and run.
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), 0755);
}

// Records its arguments after the first (the record's path), each ended by a NUL.
const char* const kRecorder =
    "#!/bin/sh\nout=$1\nshift\n: > \"$out\"\nfor a do printf '%s\\0' \"$a\" >> \"$out\"; done\n";
// A terminal that runs what follows -e, as x-terminal-emulator does.
const char* const kFakeTerminal = "#!/bin/sh\n[ \"$1\" = -e ] && shift\nexec \"$@\"\n";

// No value means that there is no record, so the recorder never ran; an empty list means that it
// ran without recording an argument. The recorder creates the file first and then appends one
// argument at a time, so a record read during the run may be short.
std::optional<Words> readRecord(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::stringstream bytes;
    bytes << file.rdbuf();
    Words words;
    std::string word;
    for (const char c : bytes.str()) {
        // A word counts once its NUL is read. An empty argument therefore gives an empty word, and
        // bytes after the last NUL are dropped.
        if (c == '\0') {
            words.push_back(std::move(word));
            // A moved-from string has no specified content, so it is emptied before the next word
            // is collected.
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    return words;
}

// Every file and folder below `root` named `name`.
int countNamed(const std::string& root, const std::string& name) {
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        count += entry.path().filename() == name ? 1 : 0;
    }
    return count;
}

TCleanupAction actionWith(std::string title, std::string command, bool viaShell = false,
                          bool inTerminal = false) {
    TCleanupAction action;
    action.title = std::move(title);
    action.command = std::move(command);
    action.viaShell = viaShell;
    action.inTerminal = inTerminal;
    // Nothing is refreshed after the action unless a test sets another choice, so a change seen in
    // a view can be traced to its cause.
    action.refresh = TActionRefresh::none;
    return action;
}

// Runs `action` on `element` and waits for its end; the result it ended with.
bool runToEnd(TCleanupRunner& runner, const TCleanupAction& action, const TActionElement& element) {
    // Stays empty until the callback has run, which tells an action that is still running from one
    // that failed.
    std::optional<bool> result;
    // If the action cannot even start, there is no end to wait for and the result is a failure.
    if (!runner.start(action, element, [&](bool succeeded) { result = succeeded; })) {
        return false;
    }
    EXPECT_TRUE(processEventsUntil([&] { return result.has_value(); })) << action.title;
    // An action that did not end within the wait counts as failed too.
    return result.value_or(false);
}

// Under ThreadSanitizer these tests are skipped: QProcess starts its children with vfork
// semantics (the child shares the parent's memory until exec), which the sanitizer takes
// for a fork and then reports races and thread starts of the parent that are none. The
// runner itself lives on the user-interface thread only; the Release build runs them.
void skipUnderThreadSanitizer() {
#if defined(__SANITIZE_THREAD__)
    // GTEST_SKIP returns from this function alone. A SetUp with more to do after the call has to
    // ask IsSkipped() itself.
    GTEST_SKIP() << "child processes confuse ThreadSanitizer";
#endif
}

// The skip has to happen in SetUp: GoogleTest then leaves out the test body, so no child process
// is started.
class CleanupRunner : public ::testing::Test {
protected:
    void SetUp() override { skipUnderThreadSanitizer(); }
};

} // namespace

// Each name goes through each mode, and the recorded words are compared one by one. A name that
// was split, expanded or altered gives a different list, and a `touch` that ran below the tree
// leaves a file named pwned.
TEST_F(CleanupRunner, HostileNamesReachTheProgramAsExactlyOneArgumentInEveryMode) {
    TempTree tree;
    const std::string recorder = tree.path("record.sh");
    writeScript(recorder, kRecorder);
    const std::string terminal = tree.path("fake-terminal");
    writeScript(terminal, kFakeTerminal);
    const std::string record = tree.path("record");

    TCleanupRunner runner;
    // Just the terminal's name is redirected to the script above; other names are still looked up
    // in the path.
    runner.findProgram = [&](std::string_view name) {
        return name == "x-terminal-emulator" ? terminal : findProgramInPath(name);
    };
    RecordingMessages messages;

    // Covers quotes, command substitution, separators, a newline, leading dashes, bytes that are
    // not UTF-8, outer blanks and wildcards. "%p%n$1${2}" has to arrive literally, which shows
    // that placeholders inside an inserted name are not replaced a second time.
    const std::string hostile[] = {
        "it's \"quoted\"",  "$(touch pwned)",
        "`touch pwned`",    "a;touch pwned;b|touch pwned&",
        "two\nlines",       "-rf",
        "--help",           "\xff\xfe not utf-8",
        " blanks around ",  "%p%n$1${2}",
        "*glob?[x] ~ !$#&",
    };
    struct Mode {
        const char* name;
        std::string command;
        bool viaShell;
        bool inTerminal;
    };
    // The recorder takes the first argument as the record's path and shifts it away, so just the
    // words after this prefix are recorded.
    const std::string prefix = recorder + " " + record + " ";
    // Without a shell, %p, %n and %d become the path, the name and the folder, and quotes around
    // them make no difference. With a shell the same three arrive as $1, $2 and $3, and the script
    // needs its double quotes to keep the shell from splitting them.
    const Mode modes[] = {
        {"path", prefix + "%p", false, false},
        {"name", prefix + "%n", false, false},
        {"folder", prefix + "%d", false, false},
        {"all three, quoted", prefix + "'%p' \"%n\" %d", false, false},
        {"shell", prefix + "\"$1\" \"$2\" \"$3\"", true, false},
        {"terminal", prefix + "%p", false, true},
        {"terminal and shell", prefix + "\"$1\"", true, true},
    };
    for (size_t i = 0; i < std::size(hostile); ++i) {
        const std::string& name = hostile[i];
        // A hostile folder holds a hostile file: the folder is an argument too.
        const std::string folder = tree.makeFolder(std::to_string(i) + name);
        // The index goes before the folder's name but not the file's, so the file keeps its
        // leading dash: "-rf" becomes "5-rf/-rf".
        const std::string path = tree.makeFile(std::to_string(i) + name + "/" + name, 10);
        const TActionElement element = actionElementAt(path, false);
        // %n puts "./" before a name with a leading dash, so that a program does not read it as an
        // option. The path and folder begin with the tree's own path and need no such prefix, and
        // the shell's $2 stays the bare name.
        const std::string shownName = name.front() == '-' ? "./" + name : name;
        // Keyed by the mode's name. A mode added above needs an entry here, or at() throws.
        const std::map<std::string, Words> expected = {
            {"path", {path}},
            {"name", {shownName}},
            {"folder", {folder}},
            {"all three, quoted", {path, shownName, folder}},
            {"shell", {path, name, folder}},
            {"terminal", {path}},
            {"terminal and shell", {path}},
        };
        for (const Mode& mode : modes) {
            SCOPED_TRACE(std::string(mode.name) + " with " + name);
            // With the old record gone, a run that never reaches the recorder reads as no value
            // instead of passing on the words of the run before.
            std::filesystem::remove(record);
            EXPECT_TRUE(runToEnd(runner, actionWith(mode.name, mode.command, mode.viaShell, mode.inTerminal),
                                 element));
            EXPECT_EQ(readRecord(record), expected.at(mode.name));
        }
    }
    EXPECT_EQ(countNamed(tree.root(), "pwned"), 0) << "no name ran as a command";
    EXPECT_TRUE(messages.messages().empty());
    // An action that has ended no longer counts as running.
    EXPECT_EQ(runner.runningCount(), 0);
}

TEST_F(CleanupRunner, OutputGoesToTheLogAndAFailureShowsOneMessageWithItsExitCode) {
    TempTree tree;
    const TActionElement element = actionElementAt(tree.makeFile("a.txt", 1), false);
    TCleanupRunner runner;
    RecordingMessages messages;
    // Takes away lines logged earlier, so the counts below concern this action alone.
    takePendingLines();

    // The script ends one line with LF, one with CR LF and one with nothing, and writes another to
    // standard error. Each has to become one log line under the action's title, without the CR.
    EXPECT_FALSE(runToEnd(
        runner, actionWith("Noisy", "printf 'first\\nsecond\\r\\nno end'; echo oops >&2; exit 3", true),
        element));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text, "\"Noisy\" failed with exit code 3.");
    EXPECT_EQ(messages.messages()[0].icon, TMessageIcon::error);
    std::vector<std::string> lines = takePendingLines();
    // Matching the end of a line leaves open what the log writes before the title. The count of
    // exactly 1 also catches a line logged twice.
    for (const char* expected :
         {" - Noisy: first", " - Noisy: second", " - Noisy: no end", " - Noisy: oops"}) {
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.ends_with(expected); }),
                  1)
            << expected;
    }

    EXPECT_TRUE(runToEnd(runner, actionWith("Quiet", "true"), element));
    EXPECT_EQ(messages.messages().size(), 1u) << "success says nothing";

    // start itself returns false and the message is there at once: the missing program is noticed
    // without waiting for any process to end.
    EXPECT_FALSE(runner.start(actionWith("Missing", "surely-no-such-program %p"), element));
    ASSERT_EQ(messages.messages().size(), 2u);
    EXPECT_EQ(messages.messages()[1].text,
              "\"Missing\" could not start: The program surely-no-such-program was not found");

    // $$ is the shell's own process number, so the shell kills itself. It then has no exit code of
    // its own, and the message names the signal instead.
    EXPECT_FALSE(runToEnd(runner, actionWith("Killed", "kill -9 $$", true), element));
    ASSERT_EQ(messages.messages().size(), 3u);
    EXPECT_EQ(messages.messages()[2].text, "\"Killed\" was ended by signal 9.");

    const std::string noRun = tree.makeFile("not-executable", 1);
    EXPECT_FALSE(runToEnd(runner, actionWith("Not executable", noRun), element));
    // Unlike a missing program, this one does not give "could not start": the action ends with
    // 126, the code shells use for a command that was found but cannot be executed.
    ASSERT_EQ(messages.messages().size(), 4u);
    EXPECT_EQ(messages.messages()[3].text, "\"Not executable\" failed with exit code 126.");
}

namespace {

// The recorder and its record live in a tree of their own, outside the one the window shows, so
// writing them does not change the view under test.
class CleanupViewTest : public ViewWindowTest {
protected:
    TempTree tools;
    // Both paths are built from `tools`, so it has to stay declared before them: members are
    // initialised in the order of declaration.
    std::string recorder = tools.path("record.sh");
    std::string record = tools.path("record");

    void SetUp() override {
        skipUnderThreadSanitizer();
        // The skip returned from the helper and not from here, so without this check the window
        // would still be opened.
        if (IsSkipped()) {
            return;
        }
        writeScript(recorder, kRecorder);
        openOn({{"docs/a.txt", 400000}, {"docs/b.txt", 100000}, {"media/clip.mp4", 300000}});
    }

    void select(const std::string& relativePath) {
        TTreeMapNode* element = node(relativePath);
        ASSERT_NE(element, nullptr) << relativePath;
        view->core().setSelection(element);
    }

    TCleanupRunner& runner() { return TCleanupRunner::of(window.get()); }

    // Also true at once when nothing was started, so the tests pair it with the result of the
    // call, the record or the files on disk.
    bool waitForActions() {
        return processEventsUntil([&] { return runner().runningCount() == 0; });
    }
};

std::vector<std::string> titlesOf(const std::vector<TCleanupAction>& actions) {
    std::vector<std::string> titles;
    for (const TCleanupAction& action : actions) {
        titles.push_back(action.title);
    }
    return titles;
}

} // namespace

TEST_F(CleanupViewTest, AnActionThatAsksFirstRunsOnlyOnYesAndNamesThePathAndSize) {
    RecordingMessages messages;
    TCleanupAction action = actionWith("Record", recorder + " " + record + " %p");
    action.askFirst = true;
    select("docs/a.txt");

    // The answer is set beforehand because the question is asked and answered inside the call that
    // follows.
    messages.answerNext(TMessageAnswer::no);
    EXPECT_FALSE(view->runCleanupActionOnSelection(action));
    ASSERT_EQ(messages.messages().size(), 1u);
    // Kept as a copy, so it does not depend on the list of messages, which grows further down.
    const RecordedMessage question = messages.messages()[0];
    EXPECT_EQ(question.caption, "Record");
    EXPECT_EQ(question.buttons, TMessageButtons::yesNo);
    EXPECT_NE(question.text.find(tree.path("docs/a.txt")), std::string::npos) << question.text;
    // Matches the unit and the closing bracket and leaves the exact figure open.
    EXPECT_NE(question.text.find("Kb)"), std::string::npos) << question.text;
    // An action started by mistake gets time to finish here; otherwise the missing record below
    // could just mean that it was still running.
    EXPECT_TRUE(waitForActions());
    EXPECT_FALSE(std::filesystem::exists(record)) << "No runs nothing";

    messages.answerNext(TMessageAnswer::yes);
    EXPECT_TRUE(view->runCleanupActionOnSelection(action));
    EXPECT_TRUE(
        processEventsUntil([&] { return readRecord(record).has_value() && runner().runningCount() == 0; }));
    EXPECT_EQ(readRecord(record), Words{tree.path("docs/a.txt")});

    // Permanent deletion asks whatever its box says.
    TCleanupAction remove = defaultCleanupActions()[2];
    remove.enabled = true;
    remove.askFirst = false;
    messages.answerNext(TMessageAnswer::no);
    EXPECT_FALSE(view->runCleanupActionOnSelection(remove));
    EXPECT_EQ(messages.messages().back().caption, "Delete permanently");
    EXPECT_TRUE(std::filesystem::exists(tree.path("docs/a.txt")));
}

TEST_F(CleanupViewTest, DeletePermanentlyIsGoneFromTheViewThroughTheWatch) {
    RecordingMessages messages;
    // The tests pick the built-in actions by position: 0 opens a terminal, 1 compresses and 2
    // deletes permanently. A new order in the defaults has to be followed here.
    TCleanupAction remove = defaultCleanupActions()[2];
    // The test is about the watch, so it stops here if the default asks for another kind of
    // refresh.
    ASSERT_EQ(remove.refresh, TActionRefresh::watch);
    remove.enabled = true;
    select("docs/b.txt");
    messages.answerNext(TMessageAnswer::yes);
    EXPECT_TRUE(view->runCleanupActionOnSelection(remove));
    EXPECT_NE(messages.messages()[0].text.find(tree.path("docs/b.txt") + "\n("), std::string::npos)
        << messages.messages()[0].text;
    // The action's end and the change in the view are separate events, so the test waits for the
    // element itself to disappear.
    EXPECT_TRUE(processEventsUntil([&] { return node("docs/b.txt") == nullptr; }));
    EXPECT_FALSE(std::filesystem::exists(tree.path("docs/b.txt")));
    // The one message is the question; a successful deletion adds none.
    EXPECT_EQ(messages.messages().size(), 1u);
}

namespace {

// Answers Yes, after doing `meanwhile` as the user's pause would let the disk change.
class ChangingWhileAsked final : public TMessageService {
public:
    explicit ChangingWhileAsked(std::function<void()> meanwhile)
        : meanwhile_(std::move(meanwhile)), previous_(setMessageService(this)) {}
    // Puts back the service that the constructor replaced. Nested services therefore have to be
    // destroyed in the reverse order of their creation.
    ~ChangingWhileAsked() override { setMessageService(previous_); }
    std::vector<std::string> texts;

    TMessageAnswer showMessage(const std::string&, const std::string& text, TMessageButtons buttons,
                               TMessageIcon) override {
        texts.push_back(text);
        // A message with just an OK button is a notice, not a question, so the disk is not changed
        // again for it.
        if (buttons == TMessageButtons::ok) {
            return TMessageAnswer::ok;
        }
        // The change comes before the answer is returned, so the caller gets its Yes when the disk
        // already differs from what the question described.
        meanwhile_();
        return TMessageAnswer::yes;
    }

private:
    std::function<void()> meanwhile_;
    TMessageService* previous_;
};

} // namespace

TEST_F(CleanupViewTest, AnElementReplacedWhileTheQuestionWasOpenIsRefused) {
    // The file becomes a link, under the same path, to a folder outside the shown tree. Something
    // still exists there, so looking for the path alone would not reveal the exchange.
    ChangingWhileAsked messages([&] {
        std::filesystem::remove(tree.path("docs/a.txt"));
        std::filesystem::create_symlink(tools.root(), tree.path("docs/a.txt"));
    });
    TCleanupAction action = actionWith("Record", recorder + " " + record + " %p");
    action.askFirst = true;
    select("docs/a.txt");
    EXPECT_FALSE(view->runCleanupActionOnSelection(action));
    ASSERT_EQ(messages.texts.size(), 2u) << "the question, then the refusal";
    EXPECT_NE(messages.texts[1].find("is no longer the element shown"), std::string::npos)
        << messages.texts[1];
    EXPECT_TRUE(waitForActions());
    EXPECT_FALSE(std::filesystem::exists(record));
}

TEST_F(CleanupViewTest, TheMenuOffersWhatAppliesAndShortcutsRunIt) {
    TCleanupAction forFiles = actionWith("Record file", recorder + " " + record + " %p");
    // This action is offered for docs/a.txt and not for the folder docs, while "Tag key" below,
    // which sets no target, is offered for both.
    forFiles.appliesTo = TActionTarget::files;
    forFiles.shortcut = "Ctrl+Shift+R";
    TCleanupAction taken = actionWith("Tag key", "true");
    taken.shortcut = "Ctrl+1"; // refused: a tag key keeps its job
    TemporarySettings settings([&](TConfig& config) {
        config.cleanupActions = defaultCleanupActions();
        config.cleanupActions.push_back(forFiles);
        config.cleanupActions.push_back(taken);
    });
    window->applySettingsToViews();

    select("docs/a.txt");
    // The two built-in folder actions are missing for a file. "Delete permanently" is in neither
    // list, though it is among the defaults: the tests that run it set `enabled` first.
    EXPECT_EQ(titlesOf(view->cleanupActionsForSelection()), (Words{"Record file", "Tag key"}));
    select("docs");
    EXPECT_EQ(titlesOf(view->cleanupActionsForSelection()),
              (Words{"Open terminal here", "Compress to .tar.zst", "Tag key"}));

    QMenu menu;
    addCleanupEntries(menu, view->cleanupActionsForSelection());
    const QList<QAction*> entries = menu.actions();
    // One separator and the three actions offered for the folder.
    ASSERT_EQ(entries.size(), 4); // the separator, then the actions
    EXPECT_EQ(entries[1]->text(), "Open terminal here");
    // The numbering begins with the first action and leaves out the separator: the entry at
    // position 1 of the menu carries the base value itself.
    EXPECT_EQ(entries[1]->data().toInt(), kCleanupEntryBase);

    select("docs/a.txt");
    view->pnlGraph()->setFocus();
    // The key is sent to the graph box, although the shortcut actions counted below belong to the
    // view around it.
    QTest::keyClick(view->pnlGraph(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(
        processEventsUntil([&] { return readRecord(record).has_value() && runner().runningCount() == 0; }));
    EXPECT_EQ(readRecord(record), Words{tree.path("docs/a.txt")});
    int shortcuts = 0;
    for (const QAction* action : view->actions()) {
        // Two of the configured actions were given a shortcut above, and just the one with
        // Ctrl+Shift+R ends up as an action of the view.
        shortcuts += action->objectName() == "cleanupShortcut" ? 1 : 0;
    }
    EXPECT_EQ(shortcuts, 1) << "Ctrl+1 stays the tag key";
}

namespace {

// A view whose root is not watched: only a rescan shows what changed on disk.
class UnwatchedCleanupViewTest : public CleanupViewTest {
protected:
    // Builds the window itself instead of calling openOn, because the cache's watching has to be
    // switched off before the window is shown.
    void SetUp() override {
        skipUnderThreadSanitizer();
        if (IsSkipped()) {
            return;
        }
        writeScript(recorder, kRecorder);
        tree.makeFile("docs/a.txt", 400000);
        window = std::make_unique<TfrmMain>(std::vector<TRequestedScan>{{tree.root(), {}}});
        window->cache().setWatching(false);
        window->resize(1000, 700);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(processEventsUntil([&] {
            const std::vector<TfrmView*> views = window->views();
            // The root is asked for first: without one, "not scanning" would mean that the scan
            // has yet to begin, not that it is over.
            return views.size() == 1 && views[0]->core().root() && !views[0]->core().isMasterScanning();
        }));
        view = window->views()[0];
        // With a watch the new files would appear by themselves, and the rescan test would prove
        // nothing.
        ASSERT_EQ(view->core().rootRecord()->getWatchThread(), nullptr);
        settle();
    }
};

} // namespace

TEST_F(UnwatchedCleanupViewTest, RescanningTheFolderShowsWhatTheActionMade) {
    RecordingMessages messages;
    // $3 is the folder and $2 the name, so for docs/a.txt this writes docs/made-a.txt.
    TCleanupAction make = actionWith("Make", "head -c 65536 /dev/zero > \"$3/made-$2\"", true);
    select("docs/a.txt");
    EXPECT_TRUE(view->runCleanupActionOnSelection(make));
    EXPECT_TRUE(waitForActions());
    EXPECT_TRUE(std::filesystem::exists(tree.path("docs/made-a.txt")));
    EXPECT_FALSE(view->core().isZoomScanning()) << "nothing follows";
    // The file is on disk but not in the view: the action asks for no refresh, and no watch
    // reports it.
    EXPECT_EQ(node("docs/made-a.txt"), nullptr);

    make.refresh = TActionRefresh::rescanFolder;
    // Another file name, so that the rescan has two files to bring in: this one and the one left
    // unseen by the first run.
    make.command = "head -c 65536 /dev/zero > \"$3/second-$2\"";
    EXPECT_TRUE(view->runCleanupActionOnSelection(make));
    EXPECT_TRUE(processEventsUntil([&] {
        // The elements may show up while the folder is still being scanned, so the end of the scan
        // is part of the condition.
        return node("docs/made-a.txt") != nullptr && node("docs/second-a.txt") != nullptr &&
               !view->core().isZoomScanning();
    }));
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(CleanupRunner, TheBuiltInActionsDoTheirWorkOnAHostileFolder) {
    TempTree tree;
    RecordingMessages messages;
    // The name combines a leading dash, a single quote, both forms of command substitution, blanks
    // and a newline.
    const std::string folder = tree.makeFolder("-it's $(x) `y`\nz");
    tree.makeFile("-it's $(x) `y`\nz/inside.txt", 1000);
    const TActionElement element = actionElementAt(folder, true);
    const std::vector<TCleanupAction> builtIn = defaultCleanupActions();
    TCleanupRunner runner;

    // Compress: the archive beside the folder holds the folder; a second run never overwrites it.
    EXPECT_TRUE(runToEnd(runner, builtIn[1], element));
    const std::string archive = folder + ".tar.zst";
    ASSERT_TRUE(std::filesystem::exists(archive));
    const std::string listing = tree.path("listing");
    // The shell finds the archive by its ending. Its full name holds a single quote, which would
    // end the quoting of this command early.
    ASSERT_EQ(std::system(("tar --zstd -tf '" + tree.path("") + "'*.tar.zst > '" + listing + "'").c_str()),
              0);
    std::ifstream listed(listing);
    std::stringstream names;
    names << listed.rdbuf();
    EXPECT_NE(names.str().find("inside.txt"), std::string::npos) << names.str();
    const auto archiveSize = std::filesystem::file_size(archive);
    // The second run has to fail because the archive exists. The size compared below shows that
    // the first archive was left as it was.
    EXPECT_FALSE(runToEnd(runner, builtIn[1], element));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text.rfind("\"Compress to .tar.zst\" failed with exit code ", 0), 0u);
    EXPECT_EQ(std::filesystem::file_size(archive), archiveSize);

    // Open terminal here: the terminal's shell starts in the folder itself.
    const std::string terminal = tree.path("fake-terminal");
    writeScript(terminal, kFakeTerminal);
    const std::string shell = tree.path("fake-shell");
    const std::string where = tree.path("where");
    // pwd -P prints the path with symbolic links resolved, which is why the expected folder is
    // made canonical before the comparison. The newline added there is the one pwd writes.
    writeScript(shell, "#!/bin/sh\npwd -P > '" + where + "'\n");
    runner.findProgram = [&](std::string_view name) {
        return name == "x-terminal-emulator" ? terminal : findProgramInPath(name);
    };
    const QByteArray previousShell = qgetenv("SHELL");
    // Child processes inherit the environment, so SHELL is changed for this one action and put
    // back straight after it.
    qputenv("SHELL", QByteArray::fromStdString(shell));
    EXPECT_TRUE(runToEnd(runner, builtIn[0], element));
    qputenv("SHELL", previousShell);
    std::ifstream whereFile(where);
    std::stringstream shown;
    shown << whereFile.rdbuf();
    EXPECT_EQ(shown.str(), std::filesystem::canonical(folder).string() + "\n");

    // Delete permanently: the folder and what it holds are gone, the archive beside it stays.
    EXPECT_TRUE(runToEnd(runner, builtIn[2], element));
    EXPECT_FALSE(std::filesystem::exists(folder));
    // The archive's name begins with the folder's whole name, so this also shows that the deletion
    // keeps to the exact path.
    EXPECT_TRUE(std::filesystem::exists(archive));
}
