// What the export dialog does without widgets: its fields as a record and back, the
// configuration list it shows, which controls an export leaves enabled, the save dialog's
// filter, the template popup menu, and the texts it shows.
#pragma once

#include "config/exportConfig.h"

#include <string>
#include <string_view>
#include <vector>

namespace voluscope {

// The editing fields of the export dialog. The sortings are the lists' indexes: block 0 "It
// doesn't matter", 1 "Files first", 2 "Folders first"; fine 0 "It doesn't matter", 1 "Sort
// by size", 2 "Sort by name".
struct TExportFields {
    std::string preferredFileName;
    std::string preferredFileExtension;
    std::string headerFormat;
    std::string detailFormat;
    std::string footerFormat;
    int blockSorting = 0;
    int fineSorting = 0;
    bool descending = false;

    bool operator==(const TExportFields&) const = default;
};

// A configuration (version 2, not built-in) described as `description` with the fields'
// names, templates and sorting; an index out of range gives "none". When `shown`, the
// configuration the fields were filled from, lists changes (kChangeListSorting) and the
// fine sorting still reads "Sort by size", the result lists changes too.
TExportConfig exportConfigFromFields(const TExportFields& fields, std::string description,
                                     const TExportConfig* shown = nullptr);

// The fields showing `config`; null (nothing selected, or the version check declined) gives
// empty fields. A sorting text other than the three known ones keeps `current`'s index,
// except the change list's, which shows as "Sort by size", descending.
TExportFields exportFieldsFor(const TExportConfig* config, const TExportFields& current);

// A template as typed in the dialog's edits, which separate lines with LF only, with every
// line break made CR LF like those of stored and built-in templates, so that script mode
// drops them ("{script}" removes CR LF pairs, not lone LFs).
std::string templateFromEditText(std::string_view editText);

// What the dialog's configuration list shows.
struct TExportConfigList {
    std::vector<TExportConfigPtr> entries;
    int selected = -1; // -1 only when there are no entries
};

// The list from the stored configurations, after the three built-in ones have been put into
// an empty list (fillEmptyExportConfigs), and, for a view held against an earlier scan
// (`compared`), the built-in "Changes" after them unless a stored one has its name: the
// entry described exactly as `wanted` is selected, else the first.
TExportConfigList exportConfigList(const std::string& wanted, bool compared = false);

// Which controls the dialog enables for an export running (`busy`) or not.
struct TExportControlStates {
    // The Configure button, the import button, the configuration list, the two name edits,
    // both sorting lists, the Descending box, the three template edits and the preview edit.
    bool editing = true;
    // The save, delete and export-configuration buttons: not busy and an entry selected.
    bool configActions = false;
    // The Export button's picture and hint: cancelling while busy, exporting otherwise.
    const char* exportImage = "gear_run";
    const char* exportHint = "Export to file";
};
TExportControlStates exportControlStates(bool busy, bool configSelected);

// A file-type text of the form "Description|pattern" ("Text file (*.txt)|*.txt"; several
// pairs and ";"-separated patterns allowed) as a file dialog's filter, "Text file (*.txt)",
// and the extension a name without one gets ("txt"; empty for "*" or "*.*").
struct TFileDialogFilter {
    std::string filter;
    std::string defaultSuffix;
};
TFileDialogFilter fileDialogFilter(std::string_view fileType);

// The template edits' popup menu: submenus of items, each inserting its text.
struct TTemplateMenuEntry {
    std::string caption;                     // a submenu's caption, or an item's (with "&&")
    std::vector<TTemplateMenuEntry> entries; // a submenu's entries; empty for an item
};
const std::vector<TTemplateMenuEntry>& templateMenu();
// What an item inserts: its caption with the first "&&" (a menu's doubled ampersand)
// made "&".
std::string templateMenuInsertion(std::string_view caption);

// Texts of the dialog's own (those of the stored configurations' questions are in
// exportConfigs.cpp).
namespace exportTexts {
inline constexpr const char* caption = "Voluscope - Export current view focus";
inline constexpr const char* emptyFileQuestion =
    "Current configuration seems to produce an empty file. Continue?";
inline constexpr const char* configurationCheck = "Configuration check";
inline constexpr const char* fileExistsQuestion = "File already exists. Overwrite?";
inline constexpr const char* fileCheck = "File check";
inline constexpr const char* fileError = "File error";
inline constexpr const char* exporting = "Exporting...";
// The view was closed, or shows no element, by the time the export or preview ran.
inline constexpr const char* nothingToExport = "The view to export has been closed or shows nothing.\n"
                                               "Nothing was written.";
inline constexpr const char* exportCaption = "Export";
inline constexpr const char* xmlFileType = "XML file (*.xml)|*.xml";
inline constexpr const char* saveCaption = "Export configuration save";
inline constexpr const char* savePrompt = "Enter configuration description";
inline constexpr const char* builtinsNotSaved = "There was a problem saving builting configurations to file";
inline constexpr const char* saved = "Export configuration saved";
inline constexpr const char* saveAborted = "Export configuration save aborted";
inline constexpr const char* deleteCaption = "Configuration delete";
inline constexpr const char* builtinNotDeleted = "This is a builtin configuration. Cannot delete it.\n"
                                                 "\n"
                                                 "If you want to customize builtin configurations\n"
                                                 "first store them in your local config file";
inline constexpr const char* deleted = "Export configuration deleted";
inline constexpr const char* deleteAborted = "Export configuration deletion aborted";
inline constexpr const char* notFound = "Configuration not found";
inline constexpr const char* importCompleted = "Configuration import completed";
inline constexpr const char* importAborted = "Configuration import aborted";
inline constexpr const char* importError = "Error importing configuration";
inline constexpr const char* errorCaption = "Error";
inline constexpr const char* exported = "Configuration exported";
inline constexpr const char* exportAborted = "Configuration export aborted";
inline constexpr const char* exportError = "Error exporting configuration";
} // namespace exportTexts

} // namespace voluscope
