// The stored export configurations: the built-in set, adding with replacement, deleting,
// refilling an empty list and the version questions, all against a real configuration file.
#include "export/exportConfigs.h"

#include "config/config.h"
#include "config/configFile.h"
#include "support/recordingMessages.h"
#include "support/tempTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace voluscope;
using namespace voluscope::testing;

namespace {

// The expected texts are compared in full with what the message recorder saw, so a wording changed
// in the program has to be changed here as well.
const char* const replaceQuestion =
    "This description already exists. Do you want to replace old configuration?";
const char* const deleteQuestion = "Do you really want to delete this configuration?";

// Binary mode leaves CR LF pairs alone, so two readings of a file can be compared byte for byte. A
// file that cannot be opened reads as an empty string.
std::string readTextFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Each call makes a new object: two results with the same description are different pointers,
// which lets the tests tell a match by description from a match by identity. Version 2 is one that
// checkExportConfigVersion accepts without asking.
TExportConfigPtr userConfig(const std::string& description, const std::string& detail = "x") {
    auto config = std::make_shared<TExportConfig>();
    config->version = 2;
    config->description = description;
    config->detailFormat = detail;
    return config;
}

// Returned in list order and not sorted here, so comparing the result also checks the order the
// list itself keeps.
std::vector<std::string> descriptions() {
    std::vector<std::string> result;
    for (const TExportConfigPtr& config : getConfig()->exportConfigs) {
        result.push_back(config->description);
    }
    return result;
}

// The settings are loaded from a fresh file in a temporary folder for every test.
class ExportConfigsTest : public ::testing::Test {
protected:
    // The order of these members matters: path is built from tree, so tree has to be declared
    // first. The folder also outlives everything that uses the path.
    TempTree tree;
    RecordingMessages messages;
    std::string path = tree.path("VoluscopeConfig.xml");

    // The path has to be set before loading, or the settings would come from another place. The
    // file does not exist yet, so a test starts with an empty list, and loading does not create
    // the file.
    void SetUp() override {
        setConfigFilePath(path);
        loadConfig();
    }

    // The export configurations as the file on disk holds them.
    std::vector<std::string> storedDescriptions() const {
        // Loading into a separate TConfig leaves the published settings untouched, so a difference
        // between memory and disk stays visible.
        TConfig stored;
        loadConfigFile(stored, path);
        std::vector<std::string> result;
        for (const TExportConfigPtr& config : stored.exportConfigs) {
            result.push_back(config->description);
        }
        return result;
    }
};

} // namespace

TEST(BuiltinExportConfigsTest, TheThreeBuiltInConfigurations) {
    // Kept as a reference, not a copy, because the last check compares the address with that of a
    // second call.
    const std::vector<TExportConfigPtr>& builtins = builtinExportConfigs();
    ASSERT_EQ(builtins.size(), 3u);
    // Each pair is the description and the preferred file name, in the order of the built-in list.
    // Other tests rely on that order too, for example on "Summary" at index 2.
    const char* const names[][2] = {
        {"Grouped by folder", "File report"}, {"Simple file list", "File list"}, {"Summary", "Summary"}};
    for (size_t i = 0; i < 3; ++i) {
        const TExportConfig& config = *builtins[i];
        EXPECT_TRUE(config.builtin);
        EXPECT_EQ(config.version, 2);
        EXPECT_EQ(config.description, names[i][0]);
        EXPECT_EQ(config.preferredFileName, names[i][1]);
        EXPECT_EQ(config.preferredFileExtension, "Text file (*.txt)|*.txt");
        EXPECT_EQ(config.blockSorting, "files");
        EXPECT_EQ(config.fineSorting, "size");
        EXPECT_EQ(config.fineSortingDirection, "desc");
    }
    EXPECT_EQ(builtins[0]->headerFormat, "");
    EXPECT_EQ(builtins[0]->footerFormat, "");
    // The adjacent literals join into one template. Its CR LF breaks and leading spaces belong to
    // the value, so changing the indentation inside the quotes changes what is expected.
    EXPECT_EQ(builtins[0]->detailFormat, "{script}\r\n"
                                         "{   if {<%isfile%>} == {true}\r\n"
                                         "  ? {  [{leftpad{<%disksize%>}{ }{8}}] <%file%>{&br}}\r\n"
                                         "  : {   if {<%containsfiles%>} == {true}\r\n"
                                         "      ? {{&br}<%pathfile%> [<%disksize%>]{&br}}\r\n"
                                         "    }\r\n"
                                         "}");
    EXPECT_EQ(builtins[1]->headerFormat, "");
    EXPECT_EQ(builtins[1]->detailFormat, "{ if {<%isfile%>} == {true} ? {<%pathfile%>{&br}}}");
    EXPECT_EQ(builtins[1]->footerFormat, "");
    EXPECT_EQ(builtins[2]->headerFormat, "");
    EXPECT_EQ(builtins[2]->detailFormat, "");
    EXPECT_EQ(builtins[2]->footerFormat,
              "Total size: <%disksize%>\r\nFolders   : <%foldercount%>\r\nFiles     : <%filecount%>\r\n");
    EXPECT_EQ(&builtinExportConfigs(), &builtins); // made once
}

// Added in reverse, so plain appending would give "beta", "Alpha" and fail. No save is called
// here: adding has to write the file itself. The descriptions differ, so no question is asked.
TEST_F(ExportConfigsTest, AddSortsAndSaves) {
    ASSERT_TRUE(addExportConfig(userConfig("beta")));
    ASSERT_TRUE(addExportConfig(userConfig("Alpha")));
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"Alpha", "beta"}));
    EXPECT_EQ(storedDescriptions(), (std::vector<std::string>{"Alpha", "beta"}));
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ExportConfigsTest, ReplacingABuiltInConfigurationByDescription) {
    // A fresh list is empty, so without this call there would be no "Summary" to replace and no
    // question.
    fillEmptyExportConfigs();
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"Grouped by folder", "Simple file list", "Summary"}));
    // The answer is queued beforehand because the question is asked and answered inside
    // addExportConfig.
    messages.answerNext(TMessageAnswer::yes);
    const TExportConfigPtr mine = userConfig("Summary", "mine");
    ASSERT_TRUE(addExportConfig(mine));

    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "Duplicate description");
    EXPECT_EQ(messages.messages()[0].text, replaceQuestion);
    EXPECT_EQ(messages.messages()[0].buttons, TMessageButtons::yesNo);
    EXPECT_EQ(messages.messages()[0].icon, TMessageIcon::question);
    // One entry goes and one comes, so the count stays 3. "Summary" sorts after "Simple file
    // list", which puts the replacement at index 2. The list holds the very pointer that was
    // passed in.
    ASSERT_EQ(getConfig()->exportConfigs.size(), 3u);
    EXPECT_EQ(getConfig()->exportConfigs[2], mine);
    // The built-in entry left the list but lives on for the export dialog.
    EXPECT_TRUE(builtinExportConfigs()[2]->builtin);
    EXPECT_EQ(builtinExportConfigs()[2]->description, "Summary");
    // Built-in entries are written like any other and come back as ordinary ones.
    TConfig stored;
    loadConfigFile(stored, path);
    ASSERT_EQ(stored.exportConfigs.size(), 3u);
    EXPECT_FALSE(stored.exportConfigs[0]->builtin);
    // This template contains "<", "&" and CR LF breaks, so equality shows that they all survive
    // being written to XML and read back.
    EXPECT_EQ(stored.exportConfigs[0]->detailFormat, builtinExportConfigs()[0]->detailFormat);
    EXPECT_EQ(stored.exportConfigs[2]->detailFormat, "mine");
}

TEST_F(ExportConfigsTest, DecliningAReplacementChangesNothing) {
    ASSERT_TRUE(addExportConfig(userConfig("same", "old")));
    // A file may hold the same description twice: every replacement must be agreed to.
    {
        // Adding could not produce this state, since it replaces entries with an equal
        // description. So a copy of the settings gets the duplicate and is then published in place
        // of the old ones.
        auto settings = std::make_shared<TConfig>(*getConfig());
        settings->exportConfigs.push_back(userConfig("same", "older"));
        publishConfig(std::move(settings));
    }
    // Both snapshots are taken after the duplicate is in place. The list comparison works on
    // pointers, so even an entry swapped for an equal one would be noticed.
    const std::string fileBefore = readTextFile(path);
    const std::vector<TExportConfigPtr> listBefore = getConfig()->exportConfigs;

    messages.answerNext(TMessageAnswer::no);
    EXPECT_FALSE(addExportConfig(userConfig("same", "new")));
    // The first match is given up, the second is not. The agreed removal must not take effect on
    // its own: either both old entries go or neither does.
    messages.answerNext(TMessageAnswer::yes);
    messages.answerNext(TMessageAnswer::no);
    EXPECT_FALSE(addExportConfig(userConfig("same", "new")));

    // The first attempt stops at its first No, one question; the second asks twice, yes and then
    // no. Together that makes 3.
    EXPECT_EQ(messages.messages().size(), 3u);
    EXPECT_EQ(getConfig()->exportConfigs, listBefore);
    EXPECT_EQ(readTextFile(path), fileBefore);

    messages.answerNext(TMessageAnswer::yes);
    messages.answerNext(TMessageAnswer::yes);
    ASSERT_TRUE(addExportConfig(userConfig("same", "new")));
    // Both old entries are gone and the new one is there once: 2 - 2 + 1 = 1.
    ASSERT_EQ(getConfig()->exportConfigs.size(), 1u);
    EXPECT_EQ(getConfig()->exportConfigs[0]->detailFormat, "new");
}

TEST_F(ExportConfigsTest, DeletingTheLastUserConfigurationRefillsTheListWithTheBuiltIns) {
    ASSERT_TRUE(addExportConfig(userConfig("only")));
    messages.answerNext(TMessageAnswer::yes);
    // Found by description, not only by identity.
    ASSERT_TRUE(deleteExportConfig(userConfig("only")));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "Configuration delete");
    EXPECT_EQ(messages.messages()[0].text, deleteQuestion);
    // Deleting does not refill the list by itself; it stays empty, in memory and on disk, until
    // fillEmptyExportConfigs is called.
    EXPECT_TRUE(getConfig()->exportConfigs.empty());
    // An empty list leaves no element behind in the file, not even an empty one.
    EXPECT_EQ(readTextFile(path).find("exportConfigs"), std::string::npos);

    fillEmptyExportConfigs();
    // The vectors hold pointers, so this shows that the list shares the built-in objects and does
    // not copy them.
    EXPECT_EQ(getConfig()->exportConfigs, builtinExportConfigs());
    fillEmptyExportConfigs(); // a filled list stays as it is
    EXPECT_EQ(getConfig()->exportConfigs.size(), 3u);
}

TEST_F(ExportConfigsTest, DeleteAnsweredNoOrOfAnUnknownConfigurationKeepsTheList) {
    ASSERT_TRUE(addExportConfig(userConfig("keep")));
    const TExportConfigPtr kept = getConfig()->exportConfigs[0];
    EXPECT_FALSE(deleteExportConfig(userConfig("missing")));
    EXPECT_TRUE(messages.messages().empty()); // nothing to ask about
    // No answer was queued for this question; the recorder then replies No, and neither the list
    // nor the file may change.
    EXPECT_FALSE(deleteExportConfig(kept));   // answered No
    EXPECT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(descriptions(), std::vector<std::string>{"keep"});
    EXPECT_EQ(storedDescriptions(), std::vector<std::string>{"keep"});
}

TEST_F(ExportConfigsTest, FailedSaveIsReportedAndReturnsFalse) {
    // Made after SetUp has loaded the settings, so only the save runs into the folder.
    std::filesystem::create_directory(path); // a folder where the file belongs
    EXPECT_FALSE(addExportConfig(userConfig("x")));
    ASSERT_EQ(messages.messages().size(), 1u);
    // Searching backwards from position 0 tests for a prefix. The reason that follows it is left
    // open.
    EXPECT_EQ(messages.messages()[0].text.rfind("Error saving configuration:\n\n", 0), 0u);
}

TEST(ExportConfigVersionTest, QuestionsForUnversionedAndNewerConfigurations) {
    const std::string noVersion = "The imported configuration has no version number.\n"
                                  "This may lead to incompatibility issues.\n\nContinue anyway?";
    const std::string newer =
        "The imported configuration has been produced\nby a newer release of Voluscope.\n"
        "This may lead to incompatibility issues.\n\nContinue anyway?";
    struct Case {
        int32_t version;
        bool dialogVisible;
        TMessageAnswer answer;
        bool expected;
        std::string question; // empty: nothing is asked
    };
    // With the dialog visible, version 0 and versions above 2 raise a question and the answer
    // decides. Versions 1, 2 and -1 pass silently, and so does any row with the dialog hidden. The
    // silent rows queue a No and still expect true, which proves that the answer was not used.
    const Case cases[] = {
        {0, true, TMessageAnswer::no, false, noVersion}, {0, true, TMessageAnswer::yes, true, noVersion},
        {3, true, TMessageAnswer::no, false, newer},     {3, true, TMessageAnswer::yes, true, newer},
        {1, true, TMessageAnswer::no, true, ""},         {2, true, TMessageAnswer::no, true, ""},
        {-1, true, TMessageAnswer::no, true, ""},        {0, false, TMessageAnswer::no, true, ""},
        {3, false, TMessageAnswer::no, true, ""},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.version);
        // A new recorder for each row keeps an answer left unused by a silent row from being taken
        // by the next one.
        RecordingMessages messages;
        messages.answerNext(testCase.answer);
        TExportConfig config;
        config.version = testCase.version;
        EXPECT_EQ(checkExportConfigVersion(config, testCase.dialogVisible), testCase.expected);
        if (testCase.question.empty()) {
            EXPECT_TRUE(messages.messages().empty());
        } else {
            ASSERT_EQ(messages.messages().size(), 1u);
            EXPECT_EQ(messages.messages()[0].caption, "Configuration check");
            EXPECT_EQ(messages.messages()[0].text, testCase.question);
            EXPECT_EQ(messages.messages()[0].buttons, TMessageButtons::yesNo);
        }
    }
}

TEST_F(ExportConfigsTest, Version3ConfigurationAnsweredNoIsNotAdded) {
    TExportConfig imported;
    imported.version = 3;
    imported.description = "from the future";
    messages.answerNext(TMessageAnswer::no);
    // The question comes before the add and the caller has to respect its result, as here: version
    // 3 answered No gives false, so addExportConfig is never reached.
    if (checkExportConfigVersion(imported, true)) {
        addExportConfig(std::make_shared<TExportConfig>(imported));
    }
    EXPECT_TRUE(getConfig()->exportConfigs.empty());
    // Neither loading the settings nor the declined question may create the file.
    EXPECT_FALSE(std::filesystem::exists(path));
}
