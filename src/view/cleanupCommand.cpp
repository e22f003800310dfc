// Cleanup action commands: splitting, placeholders, the shell and terminal forms, and the
// keys an action's shortcut may not take.
#include "view/cleanupCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace voluscope {

namespace {

// Turns a cleanup action and a file system element into something that can be started, and decides
// which actions and shortcuts are allowed. A path is first cut into an element; the launch builder
// then either splits the command and fills in its placeholders or hands the text to a shell, looks
// up the program and, if asked, puts a terminal in front. Problems are reported as text for the
// user, not as exceptions. The functions share no changing state, so the only order needed is the
// one inside the launch builder.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Folders usually carry the execute bit too, so the regular-file test is what keeps them out. A
// symbolic link is followed and judged by its target.
bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

// Cuts the path at its last slash: "/usr/lib" gives the name "lib" and the folder "/usr". A path
// without a slash lies in ".", and one that ends in a slash is its own name and folder.
TActionElement actionElementAt(std::string path, bool folderElement) {
    TActionElement element;
    element.folderElement = folderElement;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        element.name = path;
        element.folder.push_back('.');     // (not = "."; GCC 12 warns wrongly about that)
    } else if (slash + 1 == path.size()) { // "/" or a root given with its slash
        element.name.assign(path);
        element.folder.assign(path);
    } else {
        const std::string_view whole = path;
        element.name.assign(whole.substr(slash + 1));
        // For "/etc" the slash is at index 0 and the part before it would be empty, so the folder
        // is written as "/".
        element.folder.assign(slash == 0 ? std::string_view("/") : whole.substr(0, slash));
    }
    // The path is moved last because the name and folder above are copied out of it.
    element.path = std::move(path);
    return element;
}

// Walks the text once, gathering quoted and bare pieces into one word until a blank ends it, so
// a'b c'd becomes the single word "ab cd". On failure the words finished so far stay in the list,
// so use it only after true. The error text is left untouched on success.
bool splitCommandLine(std::string_view text, std::vector<std::string>& words, std::string& error) {
    words.clear();
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (isBlank(c)) {
            if (inWord) {
                words.push_back(std::move(word));
                // A moved-from string has no defined content, so it is emptied before the next
                // word.
                word.clear();
                inWord = false;
            }
            continue;
        }
        // Set before the quotes are looked at, so that '' still counts as a word, an empty one.
        inWord = true;
        if (c == '\'') {
            const size_t end = text.find('\'', i + 1);
            if (end == std::string_view::npos) {
                error = "The command has an unterminated ' quote";
                return false;
            }
            word.append(text.substr(i + 1, end - i - 1));
            // Lands on the closing quote; the loop's own increment then steps past it.
            i = end;
        } else if (c == '"') {
            size_t j = i + 1;
            for (; j < text.size() && text[j] != '"'; ++j) {
                // Skipping the backslash here also keeps an escaped quote from ending the loop.
                // Before other characters the backslash is kept, so "\n" in quotes stays two
                // characters.
                if (text[j] == '\\' && j + 1 < text.size() &&
                    std::string_view("\\\"$`").find(text[j + 1]) != std::string_view::npos) {
                    ++j;
                }
                word.push_back(text[j]);
            }
            if (j >= text.size()) {
                error = "The command has an unterminated \" quote";
                return false;
            }
            i = j;
        } else if (c == '\\') {
            // A backslash that ends the text has nothing to escape and adds no character.
            if (i + 1 < text.size()) {
                word.push_back(text[++i]);
            }
        } else {
            word.push_back(c);
        }
    }
    // The last word has no blank behind it to push it.
    if (inWord) {
        words.push_back(std::move(word));
    }
    return true;
}

// Makes a single pass and never reads inserted text again, so a file whose name contains "%d"
// keeps it literally. In the same way "%%n" yields "%n", not a percent sign and the name.
std::string substitutePlaceholders(std::string_view word, const TActionElement& element) {
    std::string result;
    result.reserve(word.size() + element.path.size());
    for (size_t i = 0; i < word.size(); ++i) {
        // A percent sign at the very end has no letter after it and is copied, as in "100%".
        if (word[i] != '%' || i + 1 == word.size()) {
            result.push_back(word[i]);
            continue;
        }
        switch (word[i + 1]) {
        case 'p':
            result += element.path;
            break;
        case 'n':
            // Only a name at the start of the word can look like an option; in "--file=%n" the
            // result is no longer empty and the name goes in bare.
            if (result.empty() && !element.name.empty() && element.name.front() == '-') {
                result += "./";
            }
            result += element.name;
            break;
        case 'd':
            result += element.folder;
            break;
        case '%':
            result.push_back('%');
            break;
        default:
            result.push_back('%');
            // This continues the for loop and so skips the extra increment below, which steps over
            // a placeholder's letter. "%x" therefore comes out as "%x".
            continue; // the next character is read as it is
        }
        ++i;
    }
    return result;
}

// Returns the first match in the order of the search path. A name with a slash comes back
// unchecked, so a non-empty result does not prove that such a file exists.
std::string findProgramInPath(std::string_view name) {
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string_view::npos) {
        return std::string(name);
    }
    const char* pathVariable = std::getenv("PATH");
    // The fixed list serves only when the variable is unset; one that is set but empty finds
    // nothing.
    const std::string_view path = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    // With "/a:/b" the start goes 0, 3, 6 and the loop ends past the size of 5. Since the end is
    // clamped to the size, the last entry needs no colon after it.
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find(':', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view folder = path.substr(start, end - start);
        if (!folder.empty()) { // an empty entry would mean the current folder: never searched
            std::string candidate = std::string(folder) + "/" + std::string(name);
            if (isExecutableFile(candidate)) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return {};
}

// The order is the order of preference, as the launch builder takes the first one found. The list
// is built once and shared by reference.
const std::vector<TTerminalKind>& knownTerminals() {
    // Each takes the command as separate arguments after its option; terminals that would
    // join them into one text for a shell to read again are left out.
    static const std::vector<TTerminalKind> terminals = {
        {"x-terminal-emulator", "-e"},
        {"gnome-terminal", "--"},
        {"konsole", "-e"},
        {"xfce4-terminal", "-x"},
        {"mate-terminal", "-x"},
        {"alacritty", "-e"},
        {"kitty", ""},
        {"foot", ""},
        {"xterm", "-e"},
    };
    return terminals;
}

// Works on local variables and fills in the launch only at the end, so an early return carries
// nothing but the error. The finder is a parameter, so program lookup can be replaced without
// touching the rest.
TActionLaunch buildActionLaunch(const TCleanupAction& action, const TActionElement& element,
                                const TProgramFinder& find) {
    TActionLaunch launch;
    std::vector<std::string> arguments;
    if (action.viaShell) {
        // Also true for an empty command, which has no character that is not blank.
        if (std::all_of(action.command.begin(), action.command.end(), isBlank)) {
            launch.error = "The command is empty";
            return launch;
        }
        // The shell takes the argument after the command text as $0, so the path, name and folder
        // become $1, $2 and $3. They arrive as data and are not parsed as shell code, provided
        // that the command quotes them, as in "$1".
        arguments = {std::string(kActionShell),
                     "-c",
                     action.command,
                     std::string(kActionShellName),
                     element.path,
                     element.name,
                     element.folder};
    } else {
        std::vector<std::string> words;
        if (!splitCommandLine(action.command, words, launch.error)) {
            return launch;
        }
        if (words.empty()) {
            launch.error = "The command is empty";
            return launch;
        }
        arguments.reserve(words.size());
        // Each word stays one argument whatever is put in: "gzip %n" on a file named "a b" gives
        // "gzip" and "a b".
        for (const std::string& word : words) {
            arguments.push_back(substitutePlaceholders(word, element));
        }
    }
    // Looked up even when a terminal will run it, so a missing program is reported here and not in
    // a terminal window.
    std::string program = find(arguments.front());
    if (program.empty()) {
        launch.error = "The program " + arguments.front() + " was not found";
        return launch;
    }
    if (action.inTerminal) {
        std::string terminalProgram;
        for (const TTerminalKind& terminal : knownTerminals()) {
            terminalProgram = find(terminal.program);
            if (!terminalProgram.empty()) {
                std::vector<std::string> wrapped{std::string(terminal.program)};
                if (!terminal.commandOption.empty()) {
                    wrapped.emplace_back(terminal.commandOption);
                }
                wrapped.push_back(program); // the program found, not searched again by the terminal
                // Skips the first argument, which the full path has replaced. If the finder gives
                // "/usr/bin/less", then "less %n" on "log.txt" in xterm becomes xterm, -e,
                // /usr/bin/less, log.txt.
                wrapped.insert(wrapped.end(), arguments.begin() + 1, arguments.end());
                arguments = std::move(wrapped);
                break;
            }
        }
        if (terminalProgram.empty()) {
            launch.error = "No terminal was found (x-terminal-emulator, gnome-terminal, konsole, xterm, ...)";
            return launch;
        }
        // From here on the terminal is what gets started; the action's own program lives on only
        // inside the arguments.
        program = std::move(terminalProgram);
    }
    launch.program = std::move(program);
    launch.arguments = std::move(arguments);
    launch.workingFolder = element.folder;
    return launch;
}

std::vector<TCleanupAction> offeredCleanupActions(const std::vector<TCleanupAction>& actions,
                                                  bool folderElement, bool rootElement) {
    std::vector<TCleanupAction> offered;
    for (const TCleanupAction& action : actions) {
        // The root is barred only from permanent deletion; other enabled actions that fit its kind
        // are still offered.
        if (action.enabled && action.appliesToFolder(folderElement) &&
            !(rootElement && action.builtIn == TBuiltInAction::deletePermanently)) {
            offered.push_back(action);
        }
    }
    return offered;
}

std::string cleanupQuestion(const TCleanupAction& action, const TActionElement& element,
                            std::string_view sizeText) {
    const std::string what = element.folderElement ? "the folder" : "the file";
    // Permanent deletion has its own wording, so its title does not appear in the question, and
    // for a folder the text adds that the contents go too.
    if (action.builtIn == TBuiltInAction::deletePermanently) {
        return "Delete " + what + "\n" + element.path + "\n(" + std::string(sizeText) +
               (element.folderElement ? ", with everything in it" : "") +
               ") permanently? It does not go to the trash and cannot be brought back.";
    }
    return "Run \"" + action.title + "\" on " + what + "\n" + element.path + "\n(" + std::string(sizeText) +
           ")?";
}

namespace {

// A shortcut taken apart, so that the checks can compare the key and its modifiers separately.
struct TKeyParts {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;
    std::string key;
};

// "Ctrl+Shift+X" -> modifiers and "X"; "Ctrl++" -> Ctrl and "+".
TKeyParts keyPartsOf(std::string_view text) {
    TKeyParts parts;
    while (true) {
        const size_t plus = text.find('+');
        // A plus sign at either end of what is left belongs to the key. After "Ctrl+" is taken
        // from "Ctrl++" only "+" remains, and the loop stops.
        if (plus == std::string_view::npos || plus + 1 == text.size() || plus == 0) {
            break;
        }
        const std::string_view modifier = text.substr(0, plus);
        if (modifier == "Ctrl") {
            parts.ctrl = true;
        } else if (modifier == "Shift") {
            parts.shift = true;
        } else if (modifier == "Alt") {
            parts.alt = true;
        } else if (modifier == "Meta") {
            parts.meta = true;
        } else {
            // An unknown prefix is not dropped but stays part of the key.
            break;
        }
        text.remove_prefix(plus + 1);
    }
    parts.key = text;
    return parts;
}

} // namespace

// Returns the first reason that applies, so a key found in several lists gets the message of the
// earliest check.
std::string shortcutRefusal(std::string_view shortcut) {
    if (shortcut.empty()) {
        return {};
    }
    // Qt joins the steps of a multi-key sequence with a comma and a blank. The comma key itself,
    // as in "Ctrl+,", has no blank after it and passes.
    if (shortcut.find(", ") != std::string_view::npos) {
        return "A shortcut is one key with its modifiers";
    }
    const TKeyParts parts = keyPartsOf(shortcut);
    const std::string text(shortcut);
    if (parts.key.empty() || parts.key == "Ctrl" || parts.key == "Shift" || parts.key == "Alt" ||
        parts.key == "Meta") {
        return "A shortcut needs a key besides its modifiers";
    }
    const bool noModifier = !parts.ctrl && !parts.shift && !parts.alt && !parts.meta;
    const bool ctrlOnly = parts.ctrl && !parts.shift && !parts.alt && !parts.meta;
    // Other modifiers leave the digits free: "Shift+1" is not refused here.
    if (parts.key.size() == 1 && parts.key[0] >= '0' && parts.key[0] <= '4' && (noModifier || ctrlOnly)) {
        return text + " is a tag key (1 to 4 and Ctrl+1 to Ctrl+4 tag, 0 clears)";
    }
    static constexpr std::array<std::string_view, 20> navigationKeys = {
        "Left",  "Right", "Up",      "Down", "Home", "End", "PgUp", "PgDown", "Backspace", "Return",
        "Enter", "Tab",   "Backtab", "Esc",  "Menu", "F5",  "F10",  "Back",   "Forward",   "Home Page",
    };
    // Modifiers are not looked at, so "Alt+Left" is refused just like "Left".
    if (std::find(navigationKeys.begin(), navigationKeys.end(), parts.key) != navigationKeys.end()) {
        return text + " is a navigation key";
    }
    static constexpr std::array<std::string_view, 11> viewCtrlKeys = {"-", "+", "=", "N",    "F", "U",
                                                                      "T", "W", "Q", "Home", "F9"};
    // These keys are taken with Ctrl alone, so plain "N" and "Ctrl+Shift+N" stay free. F9 is the
    // exception, taken without a modifier as well.
    if ((ctrlOnly || (noModifier && parts.key == "F9")) &&
        std::find(viewCtrlKeys.begin(), viewCtrlKeys.end(), parts.key) != viewCtrlKeys.end()) {
        return text + " is already a command of the view or the main window";
    }
    return {};
}

} // namespace voluscope
