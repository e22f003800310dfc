// End-to-end runs of the built program without a display: exports through the three
// built-in configurations and an exportConfig file, filters from the command line, a
// rendered picture, and bad input that must leave nothing behind.
#include "export/exportConfig.h"
#include "export/exportConfigFile.h"
#include "support/tempTree.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using voluscope::testing::TempTree;

namespace {

std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program with `arguments`, its settings in a folder of its own.
ProgramRun runVoluscope(const TempTree& scratch, const std::vector<std::string>& arguments) {
    std::string command =
        std::string("XDG_CONFIG_HOME=") + quoted(scratch.path("config")) + " " + quoted(VOLUSCOPE_EXECUTABLE);
    for (const std::string& argument : arguments) {
        command += ' ';
        command += quoted(argument);
    }
    command +=
        " > " + quoted(scratch.path("out.txt")) + " 2> " + quoted(scratch.path("err.txt")) + " < /dev/null";
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(scratch.path("out.txt"));
    run.err = readFile(scratch.path("err.txt"));
    return run;
}

struct Fixture {
    TempTree tree;
    TempTree scratch;
    Fixture() {
        tree.makeFile("a.txt", 1536);
        tree.makeFile("Sub/b.bin", 1048576);
        scratch.makeFolder("config");
    }
};

} // namespace

TEST(HeadlessRun, BuiltInExportsWriteTheirExampleOutput) {
    Fixture fixture;
    const std::string root = fixture.tree.root();
    const struct {
        const char* configuration;
        std::string expected;
    } cases[] = {
        {"Grouped by folder", "\r\n" + root + " [1.0Mb]\r\n  [   1.5Kb] a.txt\r\n\r\n" + root +
                                  "/Sub [1Mb]\r\n  [     1Mb] b.bin\r\n"},
        {"Simple file list", root + "/a.txt\r\n" + root + "/Sub/b.bin\r\n"},
        {"Summary", "Total size: 1.0Mb\r\nFolders   : 2\r\nFiles     : 2\r\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runVoluscope(fixture.scratch, {"scan", root, "export", c.configuration, "-"});
        EXPECT_EQ(run.exitCode, 0) << c.configuration << ": " << run.err;
        EXPECT_EQ(run.out, c.expected) << c.configuration;
        EXPECT_EQ(run.err, "") << c.configuration;
    }
}

TEST(HeadlessRun, AFilterOnTheCommandLineChangesTheExport) {
    Fixture fixture;
    const ProgramRun run = runVoluscope(
        fixture.scratch, {"scan", fixture.tree.root(), "filter", "*.BIN", "export", "Summary", "-"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Total size: 1Mb\r\nFolders   : 2\r\nFiles     : 1\r\n");
}

TEST(HeadlessRun, SeveralScansAppendToOneFile) {
    Fixture fixture;
    TempTree second;
    second.makeFile("only.dat", 10);
    const std::string output = fixture.scratch.path("report.txt");
    const ProgramRun run = runVoluscope(fixture.scratch, {"scan", fixture.tree.root() + ";" + second.root(),
                                                          "export", "Simple file list", output});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFile(output), fixture.tree.root() + "/a.txt\r\n" + fixture.tree.root() + "/Sub/b.bin\r\n" +
                                    second.root() + "/only.dat\r\n");
}

TEST(HeadlessRun, AnExportConfigurationFileCanBeNamed) {
    Fixture fixture;
    voluscope::TExportConfig config;
    config.version = 2;
    config.description = "Names";
    config.detailFormat = "{if{<%isfile%>}=={true}?{<%file%>=<%disksizebytes%>;}}";
    config.blockSorting = "none";
    config.fineSorting = "name";
    config.fineSortingDirection = "asc";
    const std::string file = fixture.scratch.path("names.xml");
    ASSERT_FALSE(voluscope::exportExportConfigFile(config, file).has_value());
    const ProgramRun run = runVoluscope(fixture.scratch, {"scan", fixture.tree.root(), "export", file, "-"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "b.bin=1048576;a.txt=1536;") << "by name in byte order: \"Sub\" before \"a.txt\"";
}

TEST(HeadlessRun, RendersAPictureOfTheRequestedSize) {
    Fixture fixture;
    const std::string picture = fixture.scratch.path("map.png");
    const ProgramRun run =
        runVoluscope(fixture.scratch, {"scan", fixture.tree.root(), "render", picture, "size", "640x360"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QImage image(QString::fromStdString(picture));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 640);
    EXPECT_EQ(image.height(), 360);
    // Inside the root's one-pixel outline: the default folder colour at full level.
    EXPECT_EQ(image.pixel(1, 1), 0xFFFFCC99u);
}

TEST(HeadlessRun, BadInputExitsWithOneLineAndLeavesNothingBehind) {
    Fixture fixture;
    const std::string output = fixture.scratch.path("never.txt");
    const struct {
        std::vector<std::string> arguments;
        std::string mentions;
    } cases[] = {
        {{"scan", fixture.tree.path("missing"), "export", "Summary", output}, "is not a valid path"},
        {{"scan", fixture.tree.root(), "export", "No such configuration", output},
         "unknown export configuration"},
        {{"scan", fixture.tree.root(), "export", "Summary", fixture.scratch.path("missing/out.txt")},
         "cannot write"},
        {{"scan", fixture.tree.root(), "render", fixture.scratch.path("missing/map.png")}, "cannot write"},
        {{"scan", fixture.tree.root(), "render", fixture.scratch.path("map.png"), "size", "big"},
         "size must be"},
        {{"scan", fixture.tree.root(), "filter", ">5", "export", "Summary", output}, "has errors"},
        {{"export", "Summary", output}, "nothing to scan"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runVoluscope(fixture.scratch, c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.mentions;
        EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(access(output.c_str(), F_OK), -1) << "no file left behind: " << c.mentions;
        EXPECT_EQ(access(fixture.scratch.path("map.png").c_str(), F_OK), -1);
    }
}

TEST(HeadlessRun, AFailingOutputIsReported) {
    Fixture fixture;
    const ProgramRun run =
        runVoluscope(fixture.scratch, {"scan", fixture.tree.root(), "export", "Summary", "/dev/full"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("incomplete"), std::string::npos) << run.err;
}

TEST(HeadlessRun, HelpListsTheHeadlessWords) {
    Fixture fixture;
    const ProgramRun run =
        runVoluscope(fixture.scratch, {"help", "scan", fixture.tree.root(), "export", "Summary", "-"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("help\t\tshows this help message", 0), 0u);
    EXPECT_NE(run.out.find("export <configuration> <file>"), std::string::npos);
    EXPECT_NE(run.out.find("render <file.png>"), std::string::npos);
}
