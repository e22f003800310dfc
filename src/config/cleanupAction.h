// Cleanup actions: the user's own commands that the element menu offers for a file or
// folder, with how each runs (argument vector or explicit shell, in a terminal or not),
// whether it asks first and what follows it; their settings file form and the built-in ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_node;
}

namespace voluscope {

// Which elements an action is offered for.
enum class TActionTarget : uint8_t { files, folders, both };

// What follows a finished action: nothing, a rescan of the folder that holds the element,
// or nothing but the change watch, which reports what the command changed.
enum class TActionRefresh : uint8_t { none, rescanFolder, watch };

// The built-in actions keep their identity through edits, so that the program can hold
// them to their own rules (permanent deletion always asks, whatever the box says).
enum class TBuiltInAction : uint8_t { none, openTerminal, compressFolder, deletePermanently };

struct TCleanupAction {
    std::string title;
    // Without `viaShell`: an argument vector written like a shell command line (blanks
    // separate, quotes and backslashes group) whose placeholders %p (full path), %n (name)
    // and %d (the folder that holds the element) are replaced after the split, each within
    // its own argument. With `viaShell`: a script for /bin/sh -c, which receives the full
    // path, the name and the folder as "$1", "$2" and "$3"; nothing is replaced in its text.
    std::string command;
    TActionTarget appliesTo = TActionTarget::both;
    bool enabled = true;
    bool askFirst = false;
    bool inTerminal = false;
    bool viaShell = false;
    TActionRefresh refresh = TActionRefresh::watch;
    // A key sequence in Qt's portable text form ("Ctrl+Shift+D"); empty for none.
    std::string shortcut;
    TBuiltInAction builtIn = TBuiltInAction::none;

    bool appliesToFolder(bool folder) const {
        return appliesTo == TActionTarget::both || (appliesTo == TActionTarget::folders) == folder;
    }
    // Whether running it asks first: askFirst, and always for permanent deletion.
    bool asksFirst() const { return askFirst || builtIn == TBuiltInAction::deletePermanently; }

    bool operator==(const TCleanupAction&) const = default;
};

// The actions a settings file without a cleanupActions element starts with: open a
// terminal in a folder, compress a folder into a .tar.zst beside it, and delete
// permanently (disabled until the user enables it).
std::vector<TCleanupAction> defaultCleanupActions();

// Reads one action from its "cleanupAction" element; unknown children are skipped. Throws
// std::invalid_argument naming the child whose value does not convert.
TCleanupAction readCleanupAction(const pugi::xml_node& element);
// Writes `action` into `element` as children.
void writeCleanupAction(const TCleanupAction& action, pugi::xml_node element);

// The texts the settings file stores for the enumerations.
std::string_view actionTargetText(TActionTarget target);
std::string_view actionRefreshText(TActionRefresh refresh);
std::string_view builtInActionText(TBuiltInAction builtIn);

} // namespace voluscope
