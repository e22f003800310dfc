// Cleanup actions: the built-in ones and their settings file form.
#include "config/cleanupAction.h"

#include "util/utils.h"

#include <pugixml.hpp>

#include <array>
#include <stdexcept>
#include <utility>

namespace voluscope {

namespace {

// Converts cleanup actions between their in-memory fields and XML elements, and supplies the
// initial set of actions. Three constant tables pair enumerators with their texts: writing goes
// through textOf, reading through valueOf, so a new enumerator needs a row here to survive a save
// and a load. Reading starts from a default-constructed action and overwrites the fields whose
// elements occur, while an unrecognised value throws.
constexpr std::array<std::pair<TActionTarget, std::string_view>, 3> targetTexts{{
    {TActionTarget::files, "files"},
    {TActionTarget::folders, "folders"},
    {TActionTarget::both, "both"},
}};

// The stored word for none is "nothing"; an element holding "none" is refused by valueOf.
constexpr std::array<std::pair<TActionRefresh, std::string_view>, 3> refreshTexts{{
    {TActionRefresh::none, "nothing"},
    {TActionRefresh::rescanFolder, "rescanFolder"},
    {TActionRefresh::watch, "watch"},
}};

constexpr std::array<std::pair<TBuiltInAction, std::string_view>, 4> builtInTexts{{
    {TBuiltInAction::none, ""},
    {TBuiltInAction::openTerminal, "openTerminal"},
    {TBuiltInAction::compressFolder, "compressFolder"},
    {TBuiltInAction::deletePermanently, "deletePermanently"},
}};

template <typename Value, size_t N>
std::string_view textOf(const std::array<std::pair<Value, std::string_view>, N>& table, Value value) {
    // The views point at string literals, so callers may keep a returned text for as long as they
    // like.
    for (const auto& [entry, text] : table) {
        if (entry == value) {
            return text;
        }
    }
    // A value without a row yields an empty text instead of an error.
    return {};
}

template <typename Value, size_t N>
Value valueOf(const std::array<std::pair<Value, std::string_view>, N>& table, const pugi::xml_node& element) {
    // The comparison is exact and case-sensitive once trimmed: "folders" is accepted, "Folders"
    // throws.
    const std::string_view text = trimmed(element.text().get());
    for (const auto& [value, entry] : table) {
        if (entry == text) {
            return value;
        }
    }
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid value (" + element.name() + ")");
}

bool booleanOf(const pugi::xml_node& element) {
    const std::string_view text = trimmed(element.text().get());
    if (text == "true" || text == "1") {
        return true;
    }
    if (text == "false" || text == "0") {
        return false;
    }
    // An empty element ends up here too. Nothing in readCleanupAction catches the exception, so
    // one bad value abandons the whole action.
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid boolean value (" +
                                element.name() + ")");
}

} // namespace

std::string_view actionTargetText(TActionTarget target) {
    return textOf(targetTexts, target);
}

std::string_view actionRefreshText(TActionRefresh refresh) {
    return textOf(refreshTexts, refresh);
}

std::string_view builtInActionText(TBuiltInAction builtIn) {
    return textOf(builtInTexts, builtIn);
}

std::vector<TCleanupAction> defaultCleanupActions() {
    TCleanupAction terminal;
    terminal.title = "Open terminal here";
    // The folder arrives as "$1": never pasted into the script.
    terminal.command = "cd -- \"$1\" && exec \"${SHELL:-/bin/sh}\"";
    terminal.appliesTo = TActionTarget::folders;
    terminal.inTerminal = true;
    // The command relies on shell syntax: "$1", && and the ${SHELL:-/bin/sh} fallback.
    terminal.viaShell = true;
    terminal.refresh = TActionRefresh::none;
    terminal.builtIn = TBuiltInAction::openTerminal;

    // tar enters "$3" and packs "$2" by name, so the archive holds relative paths. With $1 as
    // /data/photos, $2 as photos and $3 as /data, the result is /data/photos.tar.zst, beside the
    // folder.
    TCleanupAction compress;
    compress.title = "Compress to .tar.zst";
    // noclobber: an archive already there is an error, never overwritten.
    compress.command = "set -C; tar --zstd -cf - -C \"$3\" -- \"$2\" > \"$1.tar.zst\"";
    compress.appliesTo = TActionTarget::folders;
    // Both set -C and the > redirection are carried out by the shell, so the overwrite protection
    // depends on this flag.
    compress.viaShell = true;
    compress.refresh = TActionRefresh::watch;
    compress.builtIn = TBuiltInAction::compressFolder;

    TCleanupAction remove;
    remove.title = "Delete permanently";
    // Below the element, rm stays on its file system, as the scan does.
    remove.command = "rm -r -f --one-file-system -- %p";
    // Starts switched off, and asks first once enabled.
    remove.enabled = false;
    remove.askFirst = true;
    remove.refresh = TActionRefresh::watch;
    remove.builtIn = TBuiltInAction::deletePermanently;

    return {std::move(terminal), std::move(compress), std::move(remove)};
}

TCleanupAction readCleanupAction(const pugi::xml_node& element) {
    TCleanupAction action;
    for (const pugi::xml_node child : element.children()) {
        // Skips comments and stray text between the elements.
        if (child.type() != pugi::node_element) {
            continue;
        }
        const std::string_view name = child.name();
        // Unknown names fall through every branch and are ignored; when an element occurs twice,
        // the last one wins. Title and command are kept untrimmed, unlike the shortcut.
        if (name == "title") {
            action.title = child.text().get();
        } else if (name == "command") {
            action.command = child.text().get();
        } else if (name == "appliesTo") {
            action.appliesTo = valueOf(targetTexts, child);
        } else if (name == "enabled") {
            action.enabled = booleanOf(child);
        } else if (name == "askFirst") {
            action.askFirst = booleanOf(child);
        } else if (name == "inTerminal") {
            action.inTerminal = booleanOf(child);
        } else if (name == "viaShell") {
            action.viaShell = booleanOf(child);
        } else if (name == "refresh") {
            action.refresh = valueOf(refreshTexts, child);
        } else if (name == "shortcut") {
            action.shortcut = trimmed(child.text().get());
        } else if (name == "builtIn") {
            action.builtIn = valueOf(builtInTexts, child);
        }
    }
    return action;
}

// The node is a lightweight handle, so passing it by value still appends to the caller's document.
void writeCleanupAction(const TCleanupAction& action, pugi::xml_node element) {
    const auto add = [&](const char* name, std::string_view text) {
        // A string_view need not end in a null character, which set requires; pugixml copies the
        // text, so the temporary may go.
        element.append_child(name).text().set(std::string(text).c_str());
    };
    const auto addBoolean = [&](const char* name, bool value) { add(name, value ? "true" : "false"); };
    add("title", action.title);
    add("command", action.command);
    add("appliesTo", actionTargetText(action.appliesTo));
    addBoolean("enabled", action.enabled);
    addBoolean("askFirst", action.askFirst);
    addBoolean("inTerminal", action.inTerminal);
    addBoolean("viaShell", action.viaShell);
    add("refresh", actionRefreshText(action.refresh));
    if (!action.shortcut.empty()) {
        add("shortcut", action.shortcut);
    }
    // The element is left out for an ordinary action, and reading then leaves builtIn as
    // constructed.
    if (action.builtIn != TBuiltInAction::none) {
        add("builtIn", builtInActionText(action.builtIn));
    }
}

} // namespace voluscope
