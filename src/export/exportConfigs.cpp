// Built-in export configurations and the operations on the stored list.
#include "export/exportConfigs.h"

#include "config/config.h"
#include "export/exportRun.h"
#include "util/messageService.h"

#include <algorithm>

namespace voluscope {

namespace {

// The record can be filled in only inside this function: returning it as a TExportConfigPtr makes
// it const, so it can be shared without copying.
TExportConfigPtr makeBuiltin(std::string description, std::string preferredFileName, std::string headerFormat,
                             std::string detailFormat, std::string footerFormat) {
    auto config = std::make_shared<TExportConfig>();
    config->builtin = true;
    config->version = currentExportConfigVersion;
    config->description = std::move(description);
    config->preferredFileName = std::move(preferredFileName);
    config->preferredFileExtension = "Text file (*.txt)|*.txt";
    config->headerFormat = std::move(headerFormat);
    config->detailFormat = std::move(detailFormat);
    config->footerFormat = std::move(footerFormat);
    config->blockSorting = "files";
    config->fineSorting = "size";
    config->fineSortingDirection = "desc";
    return config;
}

// For each folder that directly holds files: an empty line, its path and disk size; for
// each file its disk size padded to 8 characters and its name.
constexpr const char* groupedByFolderDetail = "{script}\r\n"
                                              "{   if {<%isfile%>} == {true}\r\n"
                                              "  ? {  [{leftpad{<%disksize%>}{ }{8}}] <%file%>{&br}}\r\n"
                                              "  : {   if {<%containsfiles%>} == {true}\r\n"
                                              "      ? {{&br}<%pathfile%> [<%disksize%>]{&br}}\r\n"
                                              "    }\r\n"
                                              "}";

// The condition has no ':' part, unlike the one in groupedByFolderDetail, so folders get no line
// of their own.
constexpr const char* simpleFileListDetail = "{ if {<%isfile%>} == {true} ? {<%pathfile%>{&br}}}";

constexpr const char* summaryFooter = "Total size: <%disksize%>\r\n"
                                      "Folders   : <%foldercount%>\r\n"
                                      "Files     : <%filecount%>\r\n";

// What changed since an earlier scan (File / Compare with saved scan..., or compare on the
// command line), largest difference first: the kind, the difference, the sizes then and
// now, and the path.
constexpr const char* changesHeader =
    "Changes in <%pathfile%>: <%oldsize%> -> <%newsize%> (<%sizechange%>){&br}";
// The kind is padded on the right and the sizes on the left, which aligns the columns; the path
// comes last because its length varies.
constexpr const char* changesDetail = "{rightpad{<%change%>}{ }{8}} {leftpad{<%sizechange%>}{ }{9}}  "
                                      "{leftpad{<%oldsize%>}{ }{8}} -> {leftpad{<%newsize%>}{ }{8}}  "
                                      "<%pathfile%>{&br}";
constexpr const char* changesFooter = "Changes: <%count%>{&br}";

TExportConfigPtr makeChangesBuiltin() {
    // makeBuiltin hands out a const record, so the values are copied into a new one that can still
    // be changed. The file filter and the "desc" direction are kept from it; the two sortings are
    // replaced below.
    auto config = std::make_shared<TExportConfig>(
        *makeBuiltin("Changes", "Changes", changesHeader, changesDetail, changesFooter));
    config->blockSorting = "none";
    config->fineSorting = std::string(kChangeListSorting);
    return config;
}

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Each call yields the same records, which fillEmptyExportConfigs places in the
// settings without copying them.
const std::vector<TExportConfigPtr>& builtinExportConfigs() {
    static const std::vector<TExportConfigPtr> builtins = {
        makeBuiltin("Grouped by folder", "File report", "", groupedByFolderDetail, ""),
        makeBuiltin("Simple file list", "File list", "", simpleFileListDetail, ""),
        makeBuiltin("Summary", "Summary", "", "", summaryFooter),
    };
    return builtins;
}

// Kept apart from builtinExportConfigs, so fillEmptyExportConfigs does not put it into the stored
// list.
const TExportConfigPtr& changesExportConfig() {
    static const TExportConfigPtr changes = makeChangesBuiltin();
    return changes;
}

// Like the changes configuration, these stay out of the list that fillEmptyExportConfigs copies.
// Each has only a footer, so the header and detail templates add nothing.
const std::vector<TExportConfigPtr>& summaryExportConfigs() {
    static const std::vector<TExportConfigPtr> summaries = {
        makeBuiltin("Types", "Types", "", "", "<%filetypes%>"),
        makeBuiltin("Largest files", "Largest files", "", "", "<%largestfiles%>"),
    };
    return summaries;
}

namespace {

// Publishes the settings with `list` as their export configurations and saves them.
bool publishAndSave(std::vector<TExportConfigPtr> list) {
    // The change is made on a copy of the current settings, which is then published as a whole.
    // Copying the settings copies only pointers to the export configurations, not the records.
    auto settings = std::make_shared<TConfig>(*getConfig());
    settings->exportConfigs = std::move(list);
    publishConfig(std::move(settings));
    // Publishing comes before saving and is not taken back here: false means the save failed,
    // while the new list has already been published.
    return saveConfig();
}

} // namespace

// Adds `config`, or replaces the entries with the same description after asking. False stands for
// a refused replacement as well as for a failed save, so the caller cannot tell them apart by the
// result.
bool addExportConfig(TExportConfigPtr config) {
    std::vector<TExportConfigPtr> list = getConfig()->exportConfigs;
    // Every replacement is agreed to before the list changes, so a No leaves it whole.
    for (const TExportConfigPtr& entry : list) {
        // A loaded list may hold the same description more than once, and the question is then
        // asked for each such entry.
        if (entry->description == config->description &&
            !askYesNo("Duplicate description", "This description already exists. Do you want to replace old "
                                               "configuration?")) {
            return false;
        }
    }
    std::erase_if(list,
                  [&](const TExportConfigPtr& entry) { return entry->description == config->description; });
    // The move empties `config`, so it has to come after the comparisons above that still read its
    // description.
    list.push_back(std::move(config));
    // The new entry was appended at the end and takes its place by description here; with an empty
    // description it stays last.
    sortExportConfigs(list);
    return publishAndSave(std::move(list));
}

bool deleteExportConfig(const TExportConfigPtr& config) {
    std::vector<TExportConfigPtr> list = getConfig()->exportConfigs;
    const auto found = std::find_if(list.begin(), list.end(), [&](const TExportConfigPtr& entry) {
        // Comparing descriptions as well finds the entry when the caller holds a different record
        // of the same name, for example one read before the settings were loaded again. Only the
        // first match is removed.
        return entry == config || entry->description == config->description;
    });
    // An entry that is no longer listed ends the call before the user is asked anything.
    if (found == list.end()) {
        return false;
    }
    if (!askYesNo("Configuration delete", "Do you really want to delete this configuration?")) {
        return false;
    }
    list.erase(found);
    return publishAndSave(std::move(list));
}

// Puts the built-in set into an empty list and publishes it without saving, so the file is not
// written here. A list emptied by deleteExportConfig is filled again the next time this runs.
void fillEmptyExportConfigs() {
    if (!getConfig()->exportConfigs.empty()) {
        return;
    }
    auto settings = std::make_shared<TConfig>(*getConfig());
    // This copies the pointers, so the settings and the built-in set share the records; the sort
    // below reorders only the copy.
    settings->exportConfigs = builtinExportConfigs();
    sortExportConfigs(settings->exportConfigs);
    publishConfig(std::move(settings));
}

bool checkExportConfigVersion(const TExportConfig& config, bool exportDialogVisible) {
    // Without the dialog there is no question and the configuration is accepted whatever its
    // version.
    if (!exportDialogVisible) {
        return true;
    }
    // readExportConfig gives 0 for a missing attribute, for one without digits and for a literal
    // "0", so all three lead to this question.
    if (config.version == 0) {
        return askYesNo("Configuration check", "The imported configuration has no version number.\n"
                                               "This may lead to incompatibility issues.\n"
                                               "\n"
                                               "Continue anyway?");
    }
    // Version 3 or higher asks. Version 1 passes silently, since readExportConfig has already
    // renamed its tags.
    if (config.version > currentExportConfigVersion) {
        return askYesNo("Configuration check", "The imported configuration has been produced\n"
                                               "by a newer release of Voluscope.\n"
                                               "This may lead to incompatibility issues.\n"
                                               "\n"
                                               "Continue anyway?");
    }
    return true;
}

} // namespace voluscope
