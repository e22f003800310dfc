// The export dialog's rules that need no widget.
#include "export/exportFields.h"

#include "config/config.h"
#include "export/exportConfigs.h"
#include "export/exportRun.h"

#include <algorithm>

namespace voluscope {

namespace {

// A text's place in these tables is the index TExportFields keeps, and its spelling is what
// TExportSorting::of compares, so neither the order nor the words can change here alone. "none"
// has to stay first, as sortingText falls back on it.
const char* const blockSortings[] = {"none", "files", "folders"};
const char* const fineSortings[] = {"none", "size", "name"};

// The index of `text` among the three sorting texts; `current` for any other text.
int sortingIndex(const std::string& text, const char* const (&texts)[3], int current) {
    for (int index = 0; index < 3; ++index) {
        if (text == texts[index]) {
            return index;
        }
    }
    return current;
}

// An index outside 1 and 2, such as -1 from a list with no selection, gives the first text instead
// of reading past the table.
const char* sortingText(int index, const char* const (&texts)[3]) {
    return index == 1 || index == 2 ? texts[index] : texts[0];
}

// Strips spaces only, not tabs or line breaks. The result is a view into the caller's characters
// and must not outlive them.
std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    // A character other than a space exists here, so the second search cannot fail: for "  ab "
    // the first is at 2 and the last at 3, which gives a length of 2.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

TTemplateMenuEntry items(std::string caption, std::vector<std::string> texts) {
    TTemplateMenuEntry menu{std::move(caption), {}};
    for (std::string& text : texts) {
        menu.entries.push_back({std::move(text), {}});
    }
    return menu;
}

} // namespace

TExportConfig exportConfigFromFields(const TExportFields& fields, std::string description,
                                     const TExportConfig* shown) {
    TExportConfig config;
    config.builtin = false;
    config.version = currentExportConfigVersion;
    config.description = std::move(description);
    config.preferredFileName = fields.preferredFileName;
    config.preferredFileExtension = fields.preferredFileExtension;
    config.headerFormat = fields.headerFormat;
    config.detailFormat = fields.detailFormat;
    config.footerFormat = fields.footerFormat;
    config.blockSorting = sortingText(fields.blockSorting, blockSortings);
    config.fineSorting = sortingText(fields.fineSorting, fineSortings);
    // The sorting lists have no entry for the change list, which exportFieldsFor shows as index 1.
    // Without this step, saving such a configuration again would turn it into a plain sort by
    // size. Choosing another fine sorting drops the change list.
    if (shown && shown->fineSorting == kChangeListSorting && fields.fineSorting == 1) {
        config.fineSorting = std::string(kChangeListSorting);
    }
    config.fineSortingDirection = fields.descending ? "desc" : "asc";
    return config;
}

TExportFields exportFieldsFor(const TExportConfig* config, const TExportFields& current) {
    if (!config) {
        // Here the sortings go back to 0 as well; `current` counts only for a configuration with
        // an unknown sorting text.
        return {};
    }
    TExportFields fields;
    fields.preferredFileName = config->preferredFileName;
    fields.preferredFileExtension = config->preferredFileExtension;
    fields.headerFormat = config->headerFormat;
    fields.detailFormat = config->detailFormat;
    fields.footerFormat = config->footerFormat;
    fields.blockSorting = sortingIndex(config->blockSorting, blockSortings, current.blockSorting);
    fields.fineSorting = sortingIndex(config->fineSorting, fineSortings, current.fineSorting);
    fields.descending = config->fineSortingDirection == "desc";
    // Must come after the assignments above: sortingIndex does not know this text and has just
    // kept the current index, and the stored direction is overruled too.
    if (config->fineSorting == kChangeListSorting) {
        fields.fineSorting = 1; // largest change first
        fields.descending = true;
    }
    return fields;
}

std::string templateFromEditText(std::string_view editText) {
    std::string text;
    text.reserve(editText.size());
    for (size_t index = 0; index < editText.size(); ++index) {
        // The test looks at the input, not at what was written: "a\nb" becomes "a\r\nb", "a\r\nb"
        // stays as it is, and in "\n\n" both breaks get their CR. The check for index 0 keeps the
        // look back inside the text.
        if (editText[index] == '\n' && (index == 0 || editText[index - 1] != '\r')) {
            text += '\r';
        }
        text += editText[index];
    }
    return text;
}

TExportConfigList exportConfigList(const std::string& wanted, bool compared) {
    fillEmptyExportConfigs();
    TExportConfigList list;
    // A copy, so that appending "Changes" below does not put it into the stored list, which would
    // then be saved with it.
    list.entries = getConfig()->exportConfigs;
    const TExportConfigPtr& changes = changesExportConfig();
    // Entries are found by description alone, so a second one of the same name could never be
    // selected through `wanted`.
    if (compared &&
        std::none_of(list.entries.begin(), list.entries.end(), [&](const TExportConfigPtr& entry) {
            return entry->description == changes->description;
        })) {
        list.entries.push_back(changes);
    }
    // Runs after "Changes" was added, so `wanted` may name it too. With equal descriptions the
    // first entry wins.
    for (size_t index = 0; index < list.entries.size(); ++index) {
        if (list.entries[index]->description == wanted) {
            list.selected = static_cast<int>(index);
            return list;
        }
    }
    list.selected = list.entries.empty() ? -1 : 0;
    return list;
}

TExportControlStates exportControlStates(bool busy, bool configSelected) {
    TExportControlStates states;
    states.editing = !busy;
    states.configActions = !busy && configSelected;
    states.exportImage = busy ? "gear_stop" : "gear_run";
    states.exportHint = busy ? "Cancel current export" : "Export to file";
    return states;
}

TFileDialogFilter fileDialogFilter(std::string_view fileType) {
    TFileDialogFilter result;
    // Pairs of description and patterns, separated by "|".
    std::vector<std::string_view> parts;
    // The part after the last bar is added before the loop ends, so there is at least one part, an
    // empty one for an empty text.
    for (size_t start = 0;;) {
        const size_t bar = fileType.find('|', start);
        parts.push_back(fileType.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) {
            break;
        }
        start = bar + 1;
    }
    // A last description without a pattern part is dropped; a text without any bar therefore gives
    // an empty filter and no suffix.
    for (size_t index = 0; index + 1 < parts.size(); index += 2) {
        const std::string_view description = trimmed(parts[index]);
        std::string patterns;
        for (char c : trimmed(parts[index + 1])) {
            patterns += c == ';' ? ' ' : c;
        }
        if (patterns.empty()) {
            continue;
        }
        // A description that already names its patterns ("Text file (*.txt)") is kept as it is.
        const std::string named = "(" + patterns + ")";
        std::string entry(description);
        // "Text file|*.txt" becomes "Text file (*.txt)", and an empty description leaves just
        // "(*.txt)".
        if (!description.ends_with(named)) {
            entry += (entry.empty() ? "" : " ") + named;
        }
        result.filter += (result.filter.empty() ? "" : ";;") + entry;
        // Only the first pair can supply the suffix; when its pattern is blank or has wildcards in
        // the extension, later pairs are not tried.
        if (result.defaultSuffix.empty() && index == 0) {
            const std::string_view first = std::string_view(patterns).substr(0, patterns.find(' '));
            // "*.htm *.html" gives "htm" and "*.tar.gz" gives "tar.gz", while "*.*" fails on the
            // second star and "*" on the missing dot.
            if (first.starts_with("*.") && first.find_first_of("*?", 2) == std::string_view::npos) {
                result.defaultSuffix = first.substr(2);
            }
        }
    }
    return result;
}

const std::vector<TTemplateMenuEntry>& templateMenu() {
    // Built on the first call and kept, so the returned reference stays valid. An item's caption
    // is also the text it inserts, apart from the doubled ampersand, so rewording one changes what
    // lands in the template.
    static const std::vector<TTemplateMenuEntry> menu = {
        {"Tags",
         {{"Folder/File",
           {items("Path", {"<%pathfile%>", "<%path%>", "<%file%>", "<%filename%>", "<%fileext%>"}),
            items("Size", {"<%size%>", "<%sizebytes%>", "<%disksize%>", "<%disksizebytes%>"}),
            {"Date and Time",
             {items("File create", {"<%filecreatedate%>", "<%filecreatetime%>", "<%filecreateage%>"}),
              items("File modify", {"<%filemodifydate%>", "<%filemodifytime%>", "<%filemodifyage%>"}),
              items("File access", {"<%fileaccessdate%>", "<%fileaccesstime%>", "<%fileaccessage%>"})}},
            items("Attributes", {"<%isfile%>", "<%isfolder%>", "<%iscontainer%>", "<%containsfiles%>",
                                 "<%containsfolders%>", "<%containscontainers%>", "<%nestinglevel%>"})}},
          items("Counters",
                {"<%count%>", "<%localcount%>", "<%filecount%>", "<%localfilecount%>", "<%foldercount%>",
                 "<%localfoldercount%>", "<%containercount%>", "<%localcontainercount%>"}),
          items("Reports", {"<%filetypes%>", "<%largestfiles%>", "<%largestdiskfiles%>", "<%newestfiles%>",
                            "<%oldestfiles%>"})}},
        {"Commands",
         {items("Formatting", {"{&&br}", "{&&tab}", "{leftpad{text}{padtext}{length}}",
                               "{rightpad{text}{padtext}{length}}"}),
          items("Special chars", {"{&&curlyop}", "{&&curlycl}", "{&&angleop}", "{&&anglecl}"}),
          items("Scripting", {"{script}", "{nest{text}}", "{if{value1}=={value2}?{result}}",
                              "{if{value1}!={value2}?{result}}", "{if{value1}=={value2}?{result}:{else}}",
                              "{if{value1}!={value2}?{result}:{else}}"})}},
    };
    return menu;
}

std::string templateMenuInsertion(std::string_view caption) {
    std::string text(caption);
    // "{&&br}" becomes "{&br}"; a caption without a doubled ampersand, such as "<%path%>", is
    // returned unchanged. One replacement is enough, as no item in the menu has more than one.
    if (const size_t at = text.find("&&"); at != std::string::npos) {
        text.erase(at, 1);
    }
    return text;
}

} // namespace voluscope
