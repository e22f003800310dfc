// The command line: words, scan paths, filters and help.
#include "app/commandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using voluscope::parseCommandLine;

TEST(CommandLine, ParsesScansAndFilters) {
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> scans;
        bool help;
    } cases[] = {
        {{"scan", "/a;/b", "filter", "*.mp3"}, {"/a|*.mp3", "/b|*.mp3"}, false},
        {{"scan", "/a", "scan", "/b", "filter", "x"}, {"/a", "/b|x"}, false},
        {{"scan", "A", "filter", "x", "filter", "y"}, {"A|x|y"}, false},
        {{"filter", "x", "scan", "A"}, {"A"}, false},
        {{"scan", "A", "scan", ";;", "filter", "x"}, {"A"}, false},
        {{"scan", "A", "scan"}, {"A"}, false},
        {{"scan", "A", "filter"}, {"A"}, false},
        {{"SCAN", "/a"}, {}, false},
        {{"scan", "/a", "help"}, {"/a"}, true},
        {{"help", "scan", "/a"}, {"/a"}, true},
        {{"scan", " /a "}, {" /a "}, false},
        {{"scan", " /a ; /b "}, {"/a", "/b"}, false},
        {{"scan", "filter", "filter", "x"}, {"filter|x"}, false},
        {{"scan", "help"}, {"help"}, false},
        {{"unknown", "scan", "/a", "extra"}, {"/a"}, false},
        {{}, {}, false},
    };
    for (const auto& c : cases) {
        const auto result = parseCommandLine(c.arguments);
        std::string line;
        for (const auto& argument : c.arguments) {
            line += "[" + argument + "]";
        }
        EXPECT_EQ(result.requestedScans, c.scans) << line;
        EXPECT_EQ(result.helpRequested, c.help) << line;
    }
}

TEST(CommandLine, SplitsEntriesAtTheFirstBar) {
    const auto withFilters = voluscope::splitRequestedScan("/a|x|y");
    EXPECT_EQ(withFilters.path, "/a");
    EXPECT_EQ(withFilters.filter, "x|y");
    const auto plain = voluscope::splitRequestedScan("/a");
    EXPECT_EQ(plain.path, "/a");
    EXPECT_EQ(plain.filter, "");
}

TEST(CommandLine, HelpText) {
    EXPECT_EQ(voluscope::commandLineHelpText(),
              "help\t\tshows this help message\n\nscan <path>\topens a new scan view on <path>\n"
              "\t\tyou can specify more than one scan command\n\t\tor you can separate paths by ';' char\n\n"
              "filter <filter>\tapplies <filter> to the preceeding scan command");
}
