// The argument vectors of cleanup actions: splitting before substituting, placeholders as
// whole arguments, the shell's positional parameters, terminals, and refused shortcuts.
#include "view/cleanupCommand.h"

#include <gtest/gtest.h>

using namespace voluscope;

namespace {

using Words = std::vector<std::string>;

// Finds every program, as "/usr/bin/<name>", except those listed as missing.
TProgramFinder findingAllBut(std::vector<std::string> missing = {}) {
    // The list is captured by value because the returned function outlives the parameter. An empty
    // result means not found, and a name with a slash, such as /bin/sh, comes back unchanged.
    return [missing](std::string_view name) -> std::string {
        if (std::find(missing.begin(), missing.end(), name) != missing.end()) {
            return {};
        }
        return name.find('/') != std::string_view::npos ? std::string(name) : "/usr/bin/" + std::string(name);
    };
}

// Fields not set here keep their defaults. The menu test relies on that, since it expects an
// action made this way to be offered without enabling it, and under the title "Test".
TCleanupAction actionWith(std::string command, bool viaShell = false, bool inTerminal = false) {
    TCleanupAction action;
    action.title = "Test";
    action.command = std::move(command);
    action.viaShell = viaShell;
    action.inTerminal = inTerminal;
    return action;
}

} // namespace

TEST(CleanupCommand, SplitsLikeAShellWithoutExpandingAnything) {
    struct Case {
        const char* text;
        Words words;
    };
    // Adjoining quoted parts join into one word, and an empty pair of quotes still makes a word.
    // Inside double quotes a backslash disappears before a quote or a dollar sign but stays before
    // n. Blank text succeeds with no words; refusing an empty command is left to
    // buildActionLaunch.
    const Case cases[] = {
        {"", {}},
        {"  \t\n ", {}},
        {"ls -l  %p", {"ls", "-l", "%p"}},
        {"echo 'a  b' \"c  d\"", {"echo", "a  b", "c  d"}},
        {"echo 'it''s'", {"echo", "its"}},
        {"echo \"say \\\"hi\\\" \\$HOME \\n\"", {"echo", "say \"hi\" $HOME \\n"}},
        {"echo a\\ b \\'", {"echo", "a b", "'"}},
        {"echo $(id) `id` ;rm", {"echo", "$(id)", "`id`", ";rm"}},
        {"echo ''", {"echo", ""}},
        {"line\none", {"line", "one"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        Words words;
        std::string error;
        ASSERT_TRUE(splitCommandLine(testCase.text, words, error)) << error;
        EXPECT_EQ(words, testCase.words);
    }
    // In the third text the backslash takes the last quote as a plain character, so the opening
    // quote is never closed.
    for (const char* unterminated : {"echo 'a", "echo \"a", "echo \"a\\\""}) {
        Words words;
        std::string error;
        EXPECT_FALSE(splitCommandLine(unterminated, words, error)) << unterminated;
        EXPECT_NE(error.find("unterminated"), std::string::npos);
    }
}

TEST(CleanupCommand, ElementPartsOfAPath) {
    // The folder part carries no trailing slash, except when it is the root itself: both /data and
    // / have the folder "/".
    const TActionElement file = actionElementAt("/data/photos/a b.jpg", false);
    EXPECT_EQ(file.name, "a b.jpg");
    EXPECT_EQ(file.folder, "/data/photos");
    const TActionElement top = actionElementAt("/data", true);
    EXPECT_EQ(top.name, "data");
    EXPECT_EQ(top.folder, "/");
    const TActionElement root = actionElementAt("/", true);
    EXPECT_EQ(root.folder, "/");
}

// A hostile name is one argument, byte for byte, in every word that holds it; splitting
// happened before, so nothing in it can split, quote or expand.
TEST(CleanupCommand, HostileNamesStayOneArgumentInEveryPlaceholder) {
    // The name %p%n shows that substituted text is not searched for placeholders again.
    const std::string hostile[] = {
        "$(touch pwned).txt", "a'b;c",      "`touch pwned`", "two\nlines",         "quote\"s",
        "back\\slash",        "  blanks  ", "%p%n",          "\xff\xfe not utf-8",
    };
    for (const std::string& name : hostile) {
        SCOPED_TRACE(name);
        const TActionElement element = actionElementAt("/tmp/t/" + name, false);
        // Seven words go in and seven must come out. In x%ny the placeholder is a single letter,
        // so the y stays as text, and '%n' is still replaced because splitting has already removed
        // its quotes.
        const TActionLaunch launch =
            buildActionLaunch(actionWith("rec %p %n %d x%ny \"%p\" '%n'"), element, findingAllBut());
        ASSERT_TRUE(launch.error.empty()) << launch.error;
        EXPECT_EQ(launch.arguments,
                  (Words{"rec", "/tmp/t/" + name, name, "/tmp/t", "x" + name + "y", "/tmp/t/" + name, name}));
        // The found path goes into program, while the first argument stays "rec" as it was typed.
        // The working folder is the one %d stands for.
        EXPECT_EQ(launch.program, "/usr/bin/rec");
        EXPECT_EQ(launch.workingFolder, "/tmp/t");
    }
}

TEST(CleanupCommand, ANameThatLooksLikeAnOptionIsNeverTakenForOne) {
    const TActionElement element = actionElementAt("/tmp/t/-rf", false);
    // A word that would begin with a hyphen gets "./" in front, which still names the file because
    // a file's action runs in its folder. A full path begins with a slash and needs no such
    // prefix.
    EXPECT_EQ(substitutePlaceholders("%n", element), "./-rf");
    EXPECT_EQ(substitutePlaceholders("%p", element), "/tmp/t/-rf");
    // The word begins with "old", so the hyphen of the name cannot make it an option and nothing
    // is added.
    EXPECT_EQ(substitutePlaceholders("old-%n", element), "old--rf");
    // A doubled percent sign becomes one; an unknown letter after the sign, or a sign at the end,
    // is left as it stands.
    EXPECT_EQ(substitutePlaceholders("100%% %x %", element), "100% %x %");
}

TEST(CleanupCommand, TheShellGetsTheElementAsPositionalParametersOnly) {
    const TActionElement element = actionElementAt("/tmp/t/$(id) %p", true);
    // The script text reaches the shell unchanged, %p included. The word after it becomes $0, so
    // the path is $1, the name $2 and the folder $3; the shell does not parse their values as
    // script, and $(id) in a name is not run.
    const TActionLaunch launch =
        buildActionLaunch(actionWith("du -sh -- \"$1\" %p", true), element, findingAllBut());
    ASSERT_TRUE(launch.error.empty()) << launch.error;
    EXPECT_EQ(launch.program, "/bin/sh");
    EXPECT_EQ(launch.arguments, (Words{"/bin/sh", "-c", "du -sh -- \"$1\" %p", "voluscope-action",
                                       "/tmp/t/$(id) %p", "$(id) %p", "/tmp/t"}));
}

TEST(CleanupCommand, TheTerminalComesFirstAndTakesTheCommandAsArguments) {
    const TActionElement element = actionElementAt("/tmp/t/a b", false);
    // In a terminal the command's own program is given by its full path, /usr/bin/less, while the
    // terminal keeps its short name as first argument.
    const TActionLaunch launch =
        buildActionLaunch(actionWith("less %p", false, true), element, findingAllBut());
    EXPECT_EQ(launch.program, "/usr/bin/x-terminal-emulator");
    EXPECT_EQ(launch.arguments, (Words{"x-terminal-emulator", "-e", "/usr/bin/less", "/tmp/t/a b"}));

    // With the first terminal missing the search moves on to gnome-terminal, which takes "--"
    // before the command instead of "-e". The shell's words follow in the same order as without a
    // terminal.
    const TActionLaunch gnome =
        buildActionLaunch(actionWith("echo hi", true, true), element, findingAllBut({"x-terminal-emulator"}));
    EXPECT_EQ(gnome.arguments, (Words{"gnome-terminal", "--", "/bin/sh", "-c", "echo hi", "voluscope-action",
                                      "/tmp/t/a b", "a b", "/tmp/t"}));

    std::vector<std::string> none;
    // Reporting each known terminal as missing leaves less itself findable, so the error can come
    // from the terminal alone.
    for (const TTerminalKind& terminal : knownTerminals()) {
        none.emplace_back(terminal.program);
    }
    const TActionLaunch missing =
        buildActionLaunch(actionWith("less %p", false, true), element, findingAllBut(none));
    EXPECT_NE(missing.error.find("No terminal"), std::string::npos);
    EXPECT_TRUE(missing.arguments.empty());
}

TEST(CleanupCommand, WhatCannotStartSaysWhy) {
    const TActionElement element = actionElementAt("/tmp/t/a", false);
    struct Case {
        TCleanupAction action;
        std::string error;
    };
    // A blank command is refused on the shell path as well as the direct one. The quote error
    // comes from splitting, and the last case names the program that the finder did not return.
    const Case cases[] = {
        {actionWith("   "), "The command is empty"},
        {actionWith(" \n ", true), "The command is empty"},
        {actionWith("echo 'open"), "unterminated"},
        {actionWith("no-such-program %p"), "The program no-such-program was not found"},
    };
    for (const Case& testCase : cases) {
        const TActionLaunch launch =
            buildActionLaunch(testCase.action, element, findingAllBut({"no-such-program"}));
        EXPECT_NE(launch.error.find(testCase.error), std::string::npos) << launch.error;
        EXPECT_TRUE(launch.program.empty());
    }
}

TEST(CleanupCommand, FindsProgramsOnThePathOnly) {
    // These calls search the real system, unlike findingAllBut, so sh must be on the PATH of the
    // machine running the test. A name with a slash is returned as given, and an empty name finds
    // nothing.
    EXPECT_EQ(findProgramInPath("sh").empty(), false);
    EXPECT_EQ(findProgramInPath("/bin/sh"), "/bin/sh");
    EXPECT_TRUE(findProgramInPath("surely-no-such-program-here").empty());
    EXPECT_TRUE(findProgramInPath("").empty());
}

TEST(CleanupCommand, ShortcutsNeverTakeTagOrNavigationKeys) {
    struct Case {
        const char* shortcut;
        bool allowed;
    };
    // The refusal depends on the whole combination, not on the key alone: plain 1 and Ctrl+3 are
    // refused, but Shift+1 and Ctrl+5 are free. An empty text means no shortcut and is accepted.
    // Two combinations in a row and modifiers without a key are refused.
    const Case cases[] = {
        {"", true},
        {"Ctrl+Shift+D", true},
        {"Del", true},
        {"Ctrl+5", true},
        {"Shift+1", true},
        {"Alt+2", true},
        {"1", false},
        {"4", false},
        {"0", false},
        {"Ctrl+3", false},
        {"Ctrl+0", false},
        {"Left", false},
        {"Alt+Left", false},
        {"Alt+Up", false},
        {"Alt+Home", false},
        {"Ctrl+Home", false},
        {"Backspace", false},
        {"Shift+Backspace", false},
        {"Return", false},
        {"Tab", false},
        {"Esc", false},
        {"F5", false},
        {"Shift+F10", false},
        {"Menu", false},
        {"Ctrl+W", false},
        {"Ctrl+Q", false},
        {"Ctrl++", false},
        {"Ctrl+-", false},
        {"Ctrl+N", false},
        {"F9", false},
        {"Ctrl+K, Ctrl+D", false},
        {"Ctrl+Shift", false},
    };
    for (const Case& testCase : cases) {
        // shortcutRefusal returns the reason as text, so an empty result means the shortcut may be
        // used.
        EXPECT_EQ(shortcutRefusal(testCase.shortcut).empty(), testCase.allowed)
            << testCase.shortcut << ": " << shortcutRefusal(testCase.shortcut);
    }
}

TEST(CleanupCommand, TheQuestionNamesThePathAndTheSize) {
    TCleanupAction action = actionWith("gzip -- %p");
    action.title = "Gzip";
    const std::string asked = cleanupQuestion(action, actionElementAt("/data/big.log", false), "1.5Gb");
    EXPECT_EQ(asked, "Run \"Gzip\" on the file\n/data/big.log\n(1.5Gb)?");

    // Title and command are still those of gzip; the built-in kind decides the wording, so the
    // question speaks of deleting.
    action.builtIn = TBuiltInAction::deletePermanently;
    // The comparison covers the beginning only, so more text may follow the question.
    const std::string deleting = cleanupQuestion(action, actionElementAt("/data/old", true), "20Mb");
    EXPECT_EQ(deleting.rfind("Delete the folder\n/data/old\n(20Mb, with everything in it) permanently?", 0),
              0u)
        << deleting;
}

TEST(CleanupCommand, TheMenuOffersEnabledActionsThatApply) {
    std::vector<TCleanupAction> actions =
        defaultCleanupActions(); // terminal, compress (folders), delete (off)
    TCleanupAction forFiles = actionWith("gzip -- %p");
    forFiles.appliesTo = TActionTarget::files;
    actions.push_back(forFiles);
    const auto titles = [](const std::vector<TCleanupAction>& offered) {
        std::vector<std::string> result;
        for (const TCleanupAction& action : offered) {
            result.push_back(action.title);
        }
        return result;
    };
    // The second argument says whether the element is a folder, the third whether it is the view's
    // root. For a file the first two defaults fall away as meant for folders, and delete is still
    // switched off.
    EXPECT_EQ(titles(offeredCleanupActions(actions, false, false)), (Words{"Test"}));
    EXPECT_EQ(titles(offeredCleanupActions(actions, true, false)),
              (Words{"Open terminal here", "Compress to .tar.zst"}));
    // Index 2 is the delete action, which depends on the order of the defaults; the action for
    // files was added behind it.
    actions[2].enabled = true;
    EXPECT_EQ(titles(offeredCleanupActions(actions, false, false)), (Words{"Delete permanently", "Test"}));
    EXPECT_EQ(titles(offeredCleanupActions(actions, true, true)),
              (Words{"Open terminal here", "Compress to .tar.zst"}))
        << "the view's root is never deleted from its own menu";
}
