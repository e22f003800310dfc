// What a cleanup action runs, without widgets: the command split into an argument vector
// before its placeholders are replaced (so a name never becomes more or fewer arguments,
// and no shell ever reads it), the explicit shell form that passes the element as
// positional parameters, the terminal wrapped around either, and which keys an action may
// not take as its shortcut.
#pragma once

#include "config/cleanupAction.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace voluscope {

// The element an action runs on, as bytes of the file system.
struct TActionElement {
    std::string path;   // full path
    std::string name;   // the last part of the path
    std::string folder; // the folder that holds it; the path itself for "/"
    bool folderElement = false;
};

// The element at `path` (no trailing "/" but for the root).
TActionElement actionElementAt(std::string path, bool folderElement);

// Splits `text` into words as a shell splits a simple command line, without expanding
// anything: blanks (space, tab, line break) separate; '...' keeps its text as it is;
// "..." keeps its text, a backslash there escaping only \ " $ and `; outside quotes a
// backslash keeps the next character. False, with `error` set, for an unterminated quote.
bool splitCommandLine(std::string_view text, std::vector<std::string>& words, std::string& error);

// Replaces %p (full path), %n (name), %d (folder) and %% (one %) inside one word; any
// other % stays. A word that starts with the name of an element whose name starts with
// "-" gets "./" before it, so that the command never takes the name for an option (the
// command runs in the element's folder, where "./name" is the same element).
std::string substitutePlaceholders(std::string_view word, const TActionElement& element);

// Where to look for programs: the full path of the executable `name` (one with a "/" is
// taken as it is), or empty when there is none. The default searches $PATH.
using TProgramFinder = std::function<std::string(std::string_view name)>;
std::string findProgramInPath(std::string_view name);

// The terminals tried for "Run in a terminal", in order, each with the option after which
// it takes the command as separate arguments.
struct TTerminalKind {
    std::string_view program;
    std::string_view commandOption; // empty: the command follows the terminal's name directly
};
const std::vector<TTerminalKind>& knownTerminals();

// What starts an action: the program's full path, the whole argument vector (argv[0] the
// program as written) and the folder to start in (the element's folder). `error` says why
// it cannot start (empty command, unterminated quote, program or terminal not found);
// then nothing else is set.
struct TActionLaunch {
    std::string program;
    std::vector<std::string> arguments; // argv, including argv[0]
    std::string workingFolder;
    std::string error;
};

// The shell that runs actions with viaShell, and its name in "$0".
inline constexpr std::string_view kActionShell = "/bin/sh";
inline constexpr std::string_view kActionShellName = "voluscope-action";

// Builds the launch of `action` on `element`. Without viaShell the command is split into
// words first, then each word's placeholders are replaced. With viaShell the argument
// vector is /bin/sh -c <command text as written> voluscope-action <path> <name> <folder>.
// With inTerminal the first terminal that `find` finds is put in front.
TActionLaunch buildActionLaunch(const TCleanupAction& action, const TActionElement& element,
                                const TProgramFinder& find = findProgramInPath);

// The actions the element menu offers for an element, in their order: the enabled ones
// that apply to a file or folder; permanent deletion never for the view's root.
std::vector<TCleanupAction> offeredCleanupActions(const std::vector<TCleanupAction>& actions,
                                                  bool folderElement, bool rootElement);

// The question an action asks before it runs (caption: the action's title): it names the
// element's full path and its size; permanent deletion says that nothing can bring it back.
std::string cleanupQuestion(const TCleanupAction& action, const TActionElement& element,
                            std::string_view sizeText);

// Why `shortcut` (Qt's portable text, one key with its modifiers) may not start an action,
// or empty when it may: the tag keys (0 to 4, Ctrl+0 to Ctrl+4), the navigation keys
// (arrows, Home, End, Page Up/Down, Backspace, Enter, Tab, Escape, the menu keys, back and
// forward), F5 and the view's and main window's own Ctrl keys are taken. Empty is allowed.
std::string shortcutRefusal(std::string_view shortcut);

} // namespace voluscope
