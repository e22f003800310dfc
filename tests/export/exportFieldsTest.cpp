// The export dialog's rules without widgets: fields and records, file dialog filters, template
// line breaks, the popup menu's insertions and the busy state.
#include "export/exportFields.h"

#include "config/config.h"
#include "export/exportConfigs.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace voluscope;

TEST(ExportFieldsTest, ABuiltInConfigurationRoundTripsThroughTheFields) {
    for (const TExportConfigPtr& builtin : builtinExportConfigs()) {
        // The current fields passed in are the defaults, so the values checked below come from the
        // configuration. Index 1 stands for "files" in the block sorting and for "size" in the
        // fine sorting.
        const TExportFields fields = exportFieldsFor(builtin.get(), {});
        EXPECT_EQ(fields.blockSorting, 1);
        EXPECT_EQ(fields.fineSorting, 1);
        EXPECT_TRUE(fields.descending);
        TExportConfig expected = *builtin;
        // The fields carry no built-in mark, so what is built from them is an ordinary
        // configuration. All other values have to survive, the version 2 included.
        expected.builtin = false;
        EXPECT_EQ(exportConfigFromFields(fields, builtin->description), expected);
    }
}

TEST(ExportFieldsTest, SortingTextsAndIndexes) {
    TExportFields current;
    // Both choices start at 2 to tell "kept" from "reset": the unknown "Files" leaves the 2, while
    // the known "none" changes it to 0. The texts are matched with their case.
    current.blockSorting = 2;
    current.fineSorting = 2;
    TExportConfig config;
    config.blockSorting = "Files"; // not one of the three: the choice stays
    config.fineSorting = "none";
    config.fineSortingDirection = "DESC";
    const TExportFields fields = exportFieldsFor(&config, current);
    EXPECT_EQ(fields.blockSorting, 2);
    EXPECT_EQ(fields.fineSorting, 0);
    EXPECT_FALSE(fields.descending) << "exactly \"desc\"";
    EXPECT_EQ(exportFieldsFor(nullptr, current), TExportFields{}) << "no configuration clears everything";

    TExportFields outOfRange;
    // Valid indexes run from 0 to 2. One below and one above must both end as "none" and not reach
    // outside the list of texts.
    outOfRange.blockSorting = -1;
    outOfRange.fineSorting = 3;
    const TExportConfig built = exportConfigFromFields(outOfRange, "d");
    EXPECT_EQ(built.blockSorting, "none");
    EXPECT_EQ(built.fineSorting, "none");
    EXPECT_EQ(built.fineSortingDirection, "asc");
    EXPECT_EQ(built.version, 2);
}

TEST(ExportFieldsTest, FileTypesBecomeFileDialogFilters) {
    // The input alternates description and pattern, separated by "|". Patterns split by ";" are
    // joined with spaces, and pairs with ";;". A description that already shows its pattern does
    // not get it twice, so "TextFile|*.txt" gains "(*.txt)" but "Text file (*.txt)|*.txt" stays as
    // it is. The suffix comes from the first pattern, "log" for "*.log;*.txt", and is empty for
    // "*.*". Without a "|" there is no filter at all.
    const struct {
        const char* fileType;
        const char* filter;
        const char* suffix;
    } cases[] = {
        {"Text file (*.txt)|*.txt", "Text file (*.txt)", "txt"},
        {"TextFile|*.txt", "TextFile (*.txt)", "txt"},
        {"XML file (*.xml)|*.xml", "XML file (*.xml)", "xml"},
        {"Logs|*.log;*.txt|Everything|*", "Logs (*.log *.txt);;Everything (*)", "log"},
        {"All|*.*", "All (*.*)", ""},
        {"Report", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const TFileDialogFilter filter = fileDialogFilter(c.fileType);
        EXPECT_EQ(filter.filter, c.filter) << c.fileType;
        EXPECT_EQ(filter.defaultSuffix, c.suffix) << c.fileType;
    }
}

TEST(ExportFieldsTest, TemplatesFromTheEditsKeepCrLfLineBreaks) {
    EXPECT_EQ(templateFromEditText("{script}\n{<%file%>\n}"), "{script}\r\n{<%file%>\r\n}");
    // A break that is already CR LF must not become CR CR LF; only the lone line feed at the end
    // gains a carriage return.
    EXPECT_EQ(templateFromEditText("a\r\nb\n"), "a\r\nb\r\n");
    EXPECT_EQ(templateFromEditText("\n"), "\r\n");
    EXPECT_EQ(templateFromEditText(""), "");
}

TEST(ExportFieldsTest, MenuItemsInsertTheirTextWithOneAmpersand) {
    // In a menu caption a single "&" marks the shortcut key, so a literal one is written twice and
    // has to be halved before it goes into the template.
    EXPECT_EQ(templateMenuInsertion("{&&br}"), "{&br}");
    EXPECT_EQ(templateMenuInsertion("<%file%>"), "<%file%>");
    // Every item of the menu, with the four commands whose captions double "&".
    std::vector<std::string> inserted;
    // A lambda cannot name itself, so it is handed in as its own first argument to walk the
    // submenus. An entry without children counts as an item; the caption of a submenu is not
    // collected.
    const auto collect = [&](const auto& self, const std::vector<TTemplateMenuEntry>& entries) -> void {
        for (const TTemplateMenuEntry& entry : entries) {
            if (entry.entries.empty()) {
                inserted.push_back(templateMenuInsertion(entry.caption));
            } else {
                self(self, entry.entries);
            }
        }
    };
    collect(collect, templateMenu());
    // The sum is 52 and covers the items at every depth, so adding or removing a menu item means
    // changing it here.
    EXPECT_EQ(inserted.size(), 5u + 4u + 9u + 7u + 8u + 5u + 4u + 4u + 6u);
    for (const char* command : {"{&br}", "{&tab}", "{&curlyop}", "{&curlycl}", "{&angleop}", "{&anglecl}"}) {
        EXPECT_NE(std::find(inserted.begin(), inserted.end(), command), inserted.end()) << command;
    }
}

TEST(ExportFieldsTest, TheBusyStateOfTheControls) {
    // Editing depends on the busy state alone, the configuration actions need a selection as well.
    // The last row has a selection and still expects them off, because a running export takes
    // precedence.
    const struct {
        bool busy;
        bool selected;
        bool editing;
        bool configActions;
        std::string image;
        std::string hint;
    } cases[] = {
        {false, true, true, true, "gear_run", "Export to file"},
        {false, false, true, false, "gear_run", "Export to file"},
        {true, true, false, false, "gear_stop", "Cancel current export"},
    };
    for (const auto& c : cases) {
        const TExportControlStates states = exportControlStates(c.busy, c.selected);
        EXPECT_EQ(states.editing, c.editing);
        EXPECT_EQ(states.configActions, c.configActions);
        EXPECT_EQ(states.exportImage, c.image);
        EXPECT_EQ(states.exportHint, c.hint);
    }
}

TEST(ExportFieldsTest, TheChangeListKeepsItsOrderThroughTheFields) {
    const TExportConfig& changes = *changesExportConfig();
    const TExportFields fields = exportFieldsFor(&changes, {});
    EXPECT_EQ(fields.fineSorting, 1);
    EXPECT_TRUE(fields.descending);
    TExportConfig expected = changes;
    expected.builtin = false;
    // The fields cannot express this configuration's own fine sorting; they show it as index 1.
    // Passing the original as third argument brings it back as long as the choice is unchanged.
    EXPECT_EQ(exportConfigFromFields(fields, changes.description, &changes), expected);
    // Another fine sorting chosen: the elements in that order instead.
    TExportFields byName = fields;
    byName.fineSorting = 2;
    EXPECT_EQ(exportConfigFromFields(byName, changes.description, &changes).fineSorting, "name");
    // Without the original, index 1 has its ordinary meaning again.
    EXPECT_EQ(exportConfigFromFields(fields, changes.description).fineSorting, "size");

    // Offered beside the stored ones only for a compared view. The list fills the settings'
    // empty list: the test's settings go back as they were.
    const TConfigPtr previous = getConfig();
    // Counting, rather than just finding, would also reveal an entry offered twice.
    const auto described = [](const TExportConfigList& list, const std::string& description) {
        return std::count_if(list.entries.begin(), list.entries.end(), [&](const TExportConfigPtr& entry) {
            return entry->description == description;
        });
    };
    EXPECT_EQ(described(exportConfigList("", false), "Changes"), 0);
    const TExportConfigList compared = exportConfigList("Changes", true);
    EXPECT_EQ(described(compared, "Changes"), 1);
    // The selection is a signed index, so it is checked before the cast; a negative value would
    // turn into a huge one.
    ASSERT_GE(compared.selected, 0);
    // Compares pointers: the selected entry has to be the shared change list itself, not a stored
    // configuration with the same description.
    EXPECT_EQ(compared.entries[static_cast<size_t>(compared.selected)], changesExportConfig());
    publishConfig(previous);
}
