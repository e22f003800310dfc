// The command line: words, scan paths, filters (and how several combine) and help.
#include "app/commandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using voluscope::parseCommandLine;
using voluscope::TRequestedScan;

// Calls the command-line parser and the help functions in process, so no program is started here.
// Tables pair a list of words with the scans and the help flag it must give, and filter lists with
// the one text they combine into. The help tests pin the short help word for word, then check that
// the longer help begins with it, lists the words it should and keeps its descriptions in one
// column.
TEST(CommandLine, ParsesScansAndFilters) {
    using Scans = std::vector<TRequestedScan>;
    // A filter word goes to the scans of the scan word just before it: "/a;/b" passes "*.mp3" to
    // both, while two scan words leave "/a" without "x". When that word gave no scan, as ";;"
    // does, the filter is dropped and does not reach back to "A".
    const struct {
        std::vector<std::string> arguments;
        Scans scans;
        bool help;
    } cases[] = {
        {{"scan", "/a;/b", "filter", "*.mp3"}, {{"/a", {"*.mp3"}}, {"/b", {"*.mp3"}}}, false},
        {{"scan", "/a", "scan", "/b", "filter", "x"}, {{"/a", {}}, {"/b", {"x"}}}, false},
        {{"scan", "A", "filter", "x", "filter", "y"}, {{"A", {"x", "y"}}}, false},
        {{"filter", "x", "scan", "A"}, {{"A", {}}}, false},
        {{"scan", "A", "scan", ";;", "filter", "x"}, {{"A", {}}}, false},
        {{"scan", "A", "scan"}, {{"A", {}}}, false},
        {{"scan", "A", "filter"}, {{"A", {}}}, false},
        {{"SCAN", "/a"}, {}, false},
        {{"scan", "/a", "help"}, {{"/a", {}}}, true},
        {{"help", "scan", "/a"}, {{"/a", {}}}, true},
        {{"scan", " /a "}, {{" /a ", {}}}, false},
        {{"scan", " /a ; /b "}, {{"/a", {}}, {"/b", {}}}, false},
        {{"scan", "filter", "filter", "x"}, {{"filter", {"x"}}}, false},
        {{"scan", "help"}, {{"help", {}}}, false},
        {{"unknown", "scan", "/a", "extra"}, {{"/a", {}}}, false},
        {{}, {}, false},
        // A bar is an ordinary character of paths and filters.
        {{"scan", "/a|b", "filter", "|*.tmp"}, {{"/a|b", {"|*.tmp"}}}, false},
        {{"scan", "/a|b;/c|", "filter", "x|y"}, {{"/a|b", {"x|y"}}, {"/c|", {"x|y"}}}, false},
        // A compare word holds the scans of the word before it against a saved scan.
        {{"scan", "/a;/b", "compare", "old.json"},
         {{"/a", {}, false, "old.json"}, {"/b", {}, false, "old.json"}},
         false},
        {{"open", "new.json", "compare", "old.json", "filter", "grown>1mb"},
         {{"new.json", {"grown>1mb"}, true, "old.json"}},
         false},
        {{"compare", "old.json", "scan", "/a", "compare"}, {{"/a", {}}}, false},
    };
    for (const auto& c : cases) {
        const auto result = parseCommandLine(c.arguments);
        std::string line;
        // Brackets mark where each word begins and ends, so a failing row such as "[scan][ /a ]"
        // shows its blanks.
        for (const auto& argument : c.arguments) {
            line += "[" + argument + "]";
        }
        EXPECT_EQ(result.requestedScans, c.scans) << line;
        EXPECT_EQ(result.helpRequested, c.help) << line;
    }
}

// The texts are joined with ';' and empty ones are kept, so "" and "x" give ";x".
TEST(CommandLine, SeveralFilterWordsActAsOneFilterHoldingAllTheirTerms) {
    const struct {
        std::vector<std::string> filters;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{"*.mp3"}, "*.mp3"},
        {{"x", "y"}, "x;y"},
        {{"*.iso", ">1mb;|\\temp", "x|y"}, "*.iso;>1mb;|\\temp;x|y"},
        {{"", "x"}, ";x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((TRequestedScan{"/a", c.filters}.filterText()), c.text);
    }
}

TEST(CommandLine, HelpText) {
    EXPECT_EQ(voluscope::commandLineHelpText(),
              "help\t\tshows this help message\n\nscan <path>\topens a new scan view on <path>\n"
              "\t\tyou can specify more than one scan command\n\t\tor you can separate paths by ';' char\n\n"
              "filter <filter>\tapplies <filter> to the preceeding scan command");
}

TEST(CommandLine, HelpListsEveryWordWithItsDescriptionInOneColumn) {
    const std::string help = voluscope::helpText();
    // The added line break lets the first line, "help", match the same "\n" + word search as the
    // lines after it.
    const std::string lines = "\n" + help;
    for (const char* word :
         {"help", "scan", "filter", "export", "render", "size", "save", "open", "compare"}) {
        const std::string start = std::string("\n") + word;
        EXPECT_TRUE(lines.find(start + " ") != std::string::npos ||
                    lines.find(start + "\t") != std::string::npos)
            << word;
    }
    EXPECT_EQ(help.rfind(voluscope::commandLineHelpText(), 0), 0u);
    // Every tab ends at column 16 (tabs stop every 8): descriptions line up in a terminal and
    // in the help window, which turns the tabs into blanks.
    size_t lineStart = 0;
    // The bound includes the end of the text: a last line without a line break is cut at
    // help.size(), and lineStart then passes the end and stops the loop.
    while (lineStart <= help.size()) {
        const size_t lineEnd = std::min(help.find('\n', lineStart), help.size());
        const std::string line = help.substr(lineStart, lineEnd - lineStart);
        const size_t lastTab = line.rfind('\t');
        if (lastTab != std::string::npos) {
            const size_t firstTab = line.find('\t');
            const size_t tabs = lastTab - firstTab + 1;
            // For "help\t\t" this is (4 / 8 + 2) * 8 = 16, for "filter <filter>\t" it is (15 / 8 +
            // 1) * 8 = 16. The sum needs the tabs of a line to stand together.
            const size_t column = (firstTab / 8 + tabs) * 8;
            EXPECT_EQ(column, 16u) << line;
        }
        lineStart = lineEnd + 1;
    }
}
