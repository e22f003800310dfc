// End-to-end runs of the built program without a display: exports through the three
// built-in configurations and an exportConfig file, filters from the command line, a
// rendered picture, bad input that must leave nothing behind, and faulty command lines and
// files (outputs that overwrite each other, FIFOs and devices read as XML, hostile
// templates and filters, broken settings) that must end at once with one line.
#include "config/configFile.h"
#include "config/exportConfig.h"
#include "export/exportConfigFile.h"
#include "programRun.h"
#include "support/inotifyLimit.h"
#include "support/tempTree.h"
#include "treemap/treeMapNode.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using voluscope::testing::ProgramRun;
using voluscope::testing::quoted;
using voluscope::testing::readFile;
using voluscope::testing::runVoluscope;
using voluscope::testing::TempTree;

namespace {

// Starts the built program as a separate process for each run and judges it from outside, by exit
// code, output streams and files on disk. The fixture keeps the scanned tree apart from a scratch
// folder for settings and results, so a run's own files do not enter its scan. Exit code 0 stands
// for a finished run, 2 for refused input and 1 for a failure while working. Many tests also
// compare what is on disk before and after, because a refused or interrupted run must leave
// existing files as they were.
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
    // The report shows disk sizes: a.txt's 1,536 bytes occupy whole blocks.
    std::string aOnDisk =
        voluscope::formatSizeText(voluscope::testing::allocatedBytes(fixture.tree.path("a.txt")));
    aOnDisk.insert(0, 8 - aOnDisk.size(), ' ');
    // b.bin is exactly 1,048,576 bytes and shows as "1Mb"; with a.txt added the total is no longer
    // a whole number and shows as "1.0Mb". The two folders counted are the root and Sub.
    const struct {
        const char* configuration;
        std::string expected;
    } cases[] = {
        {"Grouped by folder", "\r\n" + root + " [1.0Mb]\r\n  [" + aOnDisk + "] a.txt\r\n\r\n" + root +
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

// "*.BIN" must find b.bin, so the match ignores case. Both folders still count, because the root
// and Sub lie on the way to the file that passed, and the total falls to exactly 1Mb.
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
    // One scan word with two paths makes two scans that share one export file. The second must
    // continue after the first instead of starting the file again.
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
    // The condition writes files and skips folders, so the output is one "name=bytes;" for each
    // file. With block sorting off, the ascending name order alone decides where Sub and its
    // content come.
    config.detailFormat = "{if{<%isfile%>}=={true}?{<%file%>=<%disksizebytes%>;}}";
    config.blockSorting = "none";
    config.fineSorting = "name";
    config.fineSortingDirection = "asc";
    const std::string file = fixture.scratch.path("names.xml");
    // The returned optional holds an error, so an empty one means that the file was written.
    ASSERT_FALSE(voluscope::exportExportConfigFile(config, file).has_value());
    const ProgramRun run = runVoluscope(fixture.scratch, {"scan", fixture.tree.root(), "export", file, "-"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Disk sizes are the allocated bytes: a.txt's 1,536 bytes take whole blocks.
    EXPECT_EQ(run.out,
              "b.bin=" + std::to_string(voluscope::testing::allocatedBytes(fixture.tree.path("Sub/b.bin"))) +
                  ";a.txt=" + std::to_string(voluscope::testing::allocatedBytes(fixture.tree.path("a.txt"))) +
                  ";")
        << "by name in byte order: \"Sub\" before \"a.txt\"";
}

TEST(HeadlessRun, RendersAPictureOfTheRequestedSize) {
    Fixture fixture;
    const std::string picture = fixture.scratch.path("map.png");
    const ProgramRun run =
        runVoluscope(fixture.scratch, {"scan", fixture.tree.root(), "render", picture, "size", "640x360"});
    // Stops here when the run failed, since there would be no picture to load and the pixel checks
    // below would tell nothing.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QImage image(QString::fromStdString(picture));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 640);
    EXPECT_EQ(image.height(), 360);
    // Inside the root's one-pixel outline: the default folder colour at full level.
    EXPECT_EQ(image.pixel(1, 1), 0xFFFFCC99u);
}

TEST(HeadlessRun, ScaleDrawsTheSamePictureAtMorePixels) {
    Fixture fixture;
    const struct {
        const char* scale;
        // At 1.5 the picture is 320 * 1.5 = 480 by 200 * 1.5 = 300 pixels, and the outline of one
        // and a half pixels becomes two whole ones.
        int width, height, outline; // the picture's pixels and its root outline's width
    } cases[] = {{"1", 320, 200, 1}, {"1.5", 480, 300, 2}, {"2", 640, 400, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        const std::string picture = fixture.scratch.path(std::string("map-") + c.scale + ".png");
        const ProgramRun run = runVoluscope(fixture.scratch, {"scan", fixture.tree.root(), "render", picture,
                                                              "size", "320x200", "scale", c.scale});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const QImage image(QString::fromStdString(picture));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), c.width);
        EXPECT_EQ(image.height(), c.height);
        // The root's outline, then the default folder colour at full level inside it.
        const int y = c.height / 2;
        // The two pixels on either side of the outline's inner edge fix its width: at scale 2, x =
        // 1 must still be outline and x = 2 already folder colour. Testing one of them alone would
        // let a wider or a narrower outline pass.
        EXPECT_NE(image.pixel(c.outline - 1, y), 0xFFFFCC99u);
        EXPECT_EQ(image.pixel(c.outline, y), 0xFFFFCC99u);
    }
}

TEST(HeadlessRun, BadInputExitsWithOneLineAndLeavesNothingBehind) {
    Fixture fixture;
    const std::string output = fixture.scratch.path("never.txt");
    // The rows fail at different stages: a path that does not exist, an unknown configuration, a
    // target folder that is missing, a malformed size, a filter without a unit, and no scan at
    // all. They must look alike from outside, with exit code 2 and one line.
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
        // Both possible results are looked for after each row, so a file left by one row is
        // noticed at once and cannot hide behind a later one.
        EXPECT_EQ(access(output.c_str(), F_OK), -1) << "no file left behind: " << c.mentions;
        EXPECT_EQ(access(fixture.scratch.path("map.png").c_str(), F_OK), -1);
    }
}

// What a folder holds: each entry's kind and, for files and links, content and target.
std::map<std::string, std::string> folderSnapshot(const std::string& folder) {
    // Keyed by name, so two snapshots compare equal whatever order the directory is read in.
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Links are tested first because is_regular_file() follows them: alias.png would otherwise
        // be recorded as a file with the content of existing.txt, and replacing the link by a real
        // file would go unnoticed.
        if (entry.is_symlink()) {
            entries[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            entries[name] = "file " + readFile(entry.path().string());
        } else {
            // The content is not read here, since opening a FIFO without a writer would block the
            // test.
            entries[name] = "other";
        }
    }
    return entries;
}

// The states of the settings file a case can ask for: absent, not loadable, a FIFO, a link to an
// endless device, and a valid file whose own "Summary" takes the place of the built-in one.
enum class Settings { none, broken, fifo, linkToDevZero, summaryReplaced };

// Puts the settings file of `kind` where runVoluscope's program looks for it.
void prepareSettings(const TempTree& scratch, Settings kind) {
    const std::string folder = scratch.makeFolder("config/voluscope");
    const std::string path = folder + "/VoluscopeConfig.xml";
    // The last case's file has to go first. mkfifo and symlink fail on an existing name, and
    // writing through a leftover FIFO would block, or through a leftover link would go to the
    // device. remove() takes away the link itself, not its target, and accepts a missing file.
    std::filesystem::remove(path);
    switch (kind) {
    case Settings::none:
        break;
    case Settings::broken:
        std::ofstream(path) << "<VoluscopeConfig><fontSize>x</fontSize></VoluscopeConfig>";
        break;
    case Settings::fifo:
        // A failed ASSERT leaves this function only, not the test that called it, so the case
        // still runs after the failure is recorded.
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    case Settings::linkToDevZero:
        ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
        break;
    case Settings::summaryReplaced: {
        voluscope::TConfig config;
        auto stored = std::make_shared<voluscope::TExportConfig>();
        stored->version = 2;
        stored->description = "Summary";
        // Just the header has a text, so a run that uses this configuration prints exactly these
        // words and cannot be confused with the built-in totals.
        stored->headerFormat = "the stored Summary";
        stored->blockSorting = "none";
        stored->fineSorting = "none";
        stored->fineSortingDirection = "asc";
        config.exportConfigs.push_back(stored);
        std::ofstream(path) << voluscope::configFileText(config);
        break;
    }
    }
}

// Wraps "x" from the inside out: depth 1 gives "{nest{x}}", depth 2 "{nest{{nest{x}}}}". The text
// grows by eight characters a step, while its expansion can double with each one.
std::string nestedNests(int depth) {
    std::string text = "x";
    for (int i = 0; i < depth; ++i) {
        text = "{nest{" + text + "}}";
    }
    return text;
}

// Each fault reproduced through the program: refused command lines end with exit code 2,
// exactly one line on standard error and the output folder as it was; runs that must go
// through end with exit code 0, their output and at most one warning line.
TEST(HeadlessRun, FaultyCommandLinesAndFilesEndWithOneLine) {
    Fixture fixture;
    const TempTree& scratch = fixture.scratch;
    const std::string root = fixture.tree.root();
    TempTree second;
    second.makeFile("only.dat", 10);
    // A separate tree for the folder whose name holds a bar, so the file counts and totals
    // expected of the fixture's tree stay as they are.
    TempTree barred;
    barred.makeFile("a|b/in.txt", 3);

    const std::string out = scratch.makeFolder("out");
    scratch.makeFile("out/existing.txt", 5, 'e');
    // The target is relative and so is resolved inside "out", not in the test's working folder.
    // This link leads to a file that exists; the next one leads to report.txt, which does not
    // exist yet, so comparing existing files alone would miss that clash.
    ASSERT_EQ(::symlink("existing.txt", (out + "/alias.png").c_str()), 0);
    ASSERT_EQ(::symlink("report.txt", (out + "/dangling.png").c_str()), 0);
    const std::string fifo = scratch.path("fifo.xml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zeroLink = scratch.path("zero.xml");
    ASSERT_EQ(::symlink("/dev/zero", zeroLink.c_str()), 0);
    // One byte more than 64 MiB, 67,108,865 bytes. The file is sparse, so it has that length
    // without filling the disk.
    const std::string huge = scratch.makeSparseFile("huge.xml", int64_t{64} * 1024 * 1024 + 1);
    voluscope::TExportConfig nest;
    nest.version = 2;
    nest.description = "Nests";
    nest.detailFormat = nestedNests(40);
    const std::string nestFile = scratch.path("nest.xml");
    ASSERT_FALSE(voluscope::exportExportConfigFile(nest, nestFile).has_value());
    // Must name the same file that prepareSettings creates, because the warnings are expected to
    // quote this path and the loop below checks the file's state.
    const std::string settingsPath = scratch.path("config/voluscope/VoluscopeConfig.xml");
    const std::string summary = "Total size: 1.0Mb\r\nFolders   : 2\r\nFiles     : 2\r\n";

    struct Case {
        std::string fault;
        std::vector<std::string> arguments;
        Settings settings;
        int exitCode;
        std::string line; // what the one line on standard error holds; empty: no line
        std::string out;  // standard output of a run that goes through
    };
    // Some rows clash indirectly. With two scans the picture same.out is numbered, so the first
    // becomes same-1.out, the export's own name; "-" clashes with out.txt because the run's
    // standard output is sent there. The long filter is echoed as its first 60 characters, ">5;"
    // and 57 letters, then "..." and its last 60.
    std::vector<Case> cases = {
        // {nest} in {nest}: 2^40 characters at level 2 unbounded; one bounded group now.
        {"nested nests",
         {"scan", root, "export", nestFile, "-"},
         Settings::none,
         0,
         "",
         std::string(1 + 1 + 65536, 'x')},
        // Devices, FIFOs and huge files read as an export configuration.
        {"/dev/zero",
         {"scan", root, "export", "/dev/zero", out + "/r.txt"},
         Settings::none,
         2,
         "not a regular file",
         ""},
        {"FIFO", {"scan", root, "export", fifo, out + "/r.txt"}, Settings::none, 2, "not a regular file", ""},
        {"link to /dev/zero",
         {"scan", root, "export", zeroLink, out + "/r.txt"},
         Settings::none,
         2,
         "not a regular file",
         ""},
        {"huge", {"scan", root, "export", huge, out + "/r.txt"}, Settings::none, 2, "too large", ""},
        // ... and as the settings file: a warning, the defaults, the file left alone.
        {"settings FIFO",
         {"scan", root, "export", "Summary", "-"},
         Settings::fifo,
         0,
         "voluscope: warning: Error loading configuration: Cannot read " + settingsPath +
             ": not a regular file",
         summary},
        {"settings link to /dev/zero",
         {"scan", root, "export", "Summary", "-"},
         Settings::linkToDevZero,
         0,
         "voluscope: warning: Error loading configuration: Cannot read " + settingsPath +
             ": not a regular file",
         summary},
        // Outputs that overwrite each other.
        {"same file",
         {"scan", root, "export", "Summary", out + "/same.out", "render", out + "/same.out"},
         Settings::none,
         2,
         "are the same file",
         ""},
        {"numbered picture",
         {"scan", root + ";" + second.root(), "export", "Summary", out + "/same-1.out", "render",
          out + "/same.out"},
         Settings::none,
         2,
         "are the same file",
         ""},
        {"dangling link",
         {"scan", root, "export", "Summary", out + "/report.txt", "render", out + "/dangling.png"},
         Settings::none,
         2,
         "are the same file",
         ""},
        {"link to an existing file",
         {"scan", root, "export", "Summary", out + "/existing.txt", "render", out + "/alias.png"},
         Settings::none,
         2,
         "are the same file",
         ""},
        {"standard output",
         {"scan", root, "export", "Summary", "-", "render", scratch.path("out.txt")},
         Settings::none,
         2,
         "are the same file",
         ""},
        // Filter texts echoed safely; every error of the filter, in the message's order.
        {"line break and escape",
         {"scan", root, "filter", ">5\n\x1b[31mred", "export", "Summary", out + "/r.txt"},
         Settings::none,
         2,
         "\">5\\n\\x1b[31mred\" has errors",
         ""},
        {"huge filter",
         {"scan", root, "filter", ">5;" + std::string(120000, 'a'), "export", "Summary", out + "/r.txt"},
         Settings::none,
         2,
         "\">5;" + std::string(57, 'a') + "..." + std::string(60, 'a') + "\" has errors",
         ""},
        {"every error",
         {"scan", root, "filter", ">5;:tag:purple;:attr:x", "export", "Summary", out + "/r.txt"},
         Settings::none,
         2,
         "has errors: Bad attribute specifier (archive, readonly, hidden...); Bad tag specifier (red, blue, "
         "yellow...); Bad size or date specifier\n",
         ""},
        // A settings file that does not load: one warning line, on success and refusal alike.
        {"broken settings",
         {"scan", root, "export", "Summary", "-"},
         Settings::broken,
         0,
         "voluscope: warning: Error loading configuration: 'x' is not a valid integer value (fontSize)",
         summary},
        // Paths and filters are kept apart, whatever they hold.
        {"bar in a path",
         {"scan", barred.root() + "/a|b", "export", "Simple file list", "-"},
         Settings::none,
         0,
         "",
         barred.root() + "/a|b/in.txt\r\n"},
        {"two filter words",
         {"scan", root, "filter", "*.txt", "filter", "*.bin", "export", "Summary", "-"},
         Settings::none,
         0,
         "",
         summary},
        // A stored configuration replaces the built-in one of its description.
        {"stored Summary",
         {"scan", root, "export", "Summary", "-"},
         Settings::summaryReplaced,
         0,
         "",
         "the stored Summary"},
    };
    // Sizes are two decimal numbers from 1 to 16,384 and nothing else; 4294968296 once
    // wrapped to 1000.
    for (const char* size : {"4294968296x1080", "+640x360", " 640x360", "640x360x", "0x360", "16385x360",
                             "640X360", "640x", "x360"}) {
        // 16385 is one above the largest side and 0 one below the smallest. The other rows hold
        // characters a lenient number reader would skip or leave over: a sign, a leading blank, a
        // trailing or capital X, or a missing side.
        cases.push_back({std::string("size ") + size,
                         {"scan", root, "render", out + "/m.png", "size", size},
                         Settings::none,
                         2,
                         "size must be",
                         ""});
    }
    // A scale is a decimal number from 1 to 4; the scaled picture must stay within 16,384.
    for (const char* scale :
         {"0", "0.5", "4.5", "-2", "+2", "2x", "two", "1.5.0", ".5", "2.", "nan", "1e1"}) {
        // "nan" and "1e1" are numbers to a general floating-point reader, so the check has to look
        // at the characters too. ".5" and "2." lack a digit on one side of the point.
        cases.push_back({std::string("scale ") + scale,
                         {"scan", root, "render", out + "/m.png", "scale", scale},
                         Settings::none,
                         2,
                         "scale must be a number from 1 to 4",
                         ""});
    }
    // Each value is allowed by itself; only their product, 10000 * 2 = 20000, passes the limit.
    // The size must therefore be checked again after scaling.
    cases.push_back({"size times scale too large",
                     {"scan", root, "render", out + "/m.png", "size", "10000x100", "scale", "2"},
                     Settings::none,
                     2,
                     "size times scale must stay within 16384",
                     ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // The settings are put in place before the state is recorded below; the other way round,
        // the comparison after the run would see the test's own change.
        prepareSettings(scratch, c.settings);
        struct stat settingsBefore {};
        // lstat describes the link itself where stat would describe /dev/zero, so a link replaced
        // by a plain file shows up as a difference.
        const bool hadSettings = ::lstat(settingsPath.c_str(), &settingsBefore) == 0;
        const auto before = folderSnapshot(out);

        const ProgramRun run = runVoluscope(scratch, c.arguments);

        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.substr(0, 300);
        if (c.line.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err.substr(0, 300);
            EXPECT_EQ(run.err.back(), '\n');
            EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err.substr(0, 300);
            // A message must stay short even when the argument it quotes is 120,000 characters
            // long.
            EXPECT_LT(run.err.size(), 1000u);
            // The escape byte of the filter has to arrive as the visible text \x1b; sent raw, it
            // would let an argument control the terminal.
            EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
        }
        if (c.exitCode == 0) {
            EXPECT_EQ(run.out.size(), c.out.size());
            // Compared inside EXPECT_TRUE so that a failure prints the first 300 characters and
            // not two texts of 65,538 each.
            EXPECT_TRUE(run.out == c.out) << run.out.substr(0, 300);
        } else {
            EXPECT_EQ(run.out, "");
        }
        EXPECT_EQ(folderSnapshot(out), before) << "nothing written, replaced or left behind";
        struct stat settingsAfter {};
        EXPECT_EQ(::lstat(settingsPath.c_str(), &settingsAfter) == 0, hadSettings);
        if (hadSettings) {
            // st_mode holds the file's type as well as its permissions, so a FIFO or link
            // exchanged for a regular file is caught here.
            EXPECT_EQ(settingsAfter.st_mode, settingsBefore.st_mode) << "the settings file is left alone";
            EXPECT_EQ(settingsAfter.st_mtime, settingsBefore.st_mtime);
        }
    }
}

TEST(HeadlessRun, AFailingOutputIsReported) {
    Fixture fixture;
    // /dev/full can be opened but refuses each write with "no space left". The fault therefore
    // appears while the report is written, after the arguments were accepted, and the exit code is
    // 1 and not 2.
    const ProgramRun run =
        runVoluscope(fixture.scratch, {"scan", fixture.tree.root(), "export", "Summary", "/dev/full"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("incomplete"), std::string::npos) << run.err;
}

TEST(HeadlessRun, AHeadlessRunWatchesNothing) {
    // In a user namespace of its own the program may not mark a whole file system, so a
    // watch would go folder by folder, with room for 10 watches among the 31 folders: a run
    // that watched would say that changes below 21 of them are not followed.
    Fixture fixture;
    TempTree wide;
    for (int i = 0; i < 30; ++i) {
        wide.makeFolder("folder-" + std::to_string(i));
    }
    // The lambda hands its result back as text, empty for success, because it runs in a child
    // process whose variables the test cannot see.
    const auto outcome = voluscope::testing::runWithInotifyLimit(10, [&]() -> std::string {
        const ProgramRun run =
            runVoluscope(fixture.scratch, {"scan", wide.root(), "export", "Summary", "/dev/null"});
        return run.exitCode == 0 ? std::string() : "exit code " + std::to_string(run.exitCode);
    });
    // Looked at before the failures: where the limit cannot be set up, the run proves nothing and
    // the test is skipped.
    if (!outcome.skipped.empty()) {
        GTEST_SKIP() << outcome.skipped;
    }
    ASSERT_EQ(outcome.failures, "");
    // The child's run is read back from the file it wrote.
    const std::string err = readFile(fixture.scratch.path("err.txt"));
    EXPECT_EQ(err, "") << "a run that ends with its scan watches nothing";
}

TEST(HeadlessRun, WithoutItsDesktopModuleTheProgramStillExportsAndSaysWhyItCannotDraw) {
    // The program copied alone: exports need nothing else; pictures need the module.
    Fixture fixture;
    // Copied into the scratch folder, where no desktop module lies beside it. The command lines
    // are built by hand because runVoluscope starts the program from its usual place.
    const std::string lonely = fixture.scratch.path("voluscope");
    std::filesystem::copy_file(VOLUSCOPE_EXECUTABLE, lonely);
    const std::string err = fixture.scratch.path("lonely-err.txt");
    const std::string run = "XDG_CONFIG_HOME=" + quoted(fixture.scratch.path("config")) + " " +
                            quoted(lonely) + " scan " + quoted(fixture.tree.root());
    EXPECT_EQ(std::system((run + " export Summary /dev/null 2>" + quoted(err)).c_str()), 0) << readFile(err);
    const int status =
        std::system((run + " render " + quoted(fixture.scratch.path("p.png")) + " 2>" + quoted(err)).c_str());
    // std::system returns a wait status, from which WEXITSTATUS takes the exit code. The zero
    // compared above needs no decoding. The second run's redirection empties the error file first,
    // so the text below is that run's alone.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(readFile(err),
              "voluscope: cannot load the desktop part (libvoluscope-desktop.so): not found next to "
              "the program\n");
    EXPECT_FALSE(std::filesystem::exists(fixture.scratch.path("p.png")));
}

TEST(HeadlessRun, HelpListsTheHeadlessWords) {
    Fixture fixture;
    // help comes with a complete scan and export, yet the output must begin with the help text and
    // the run end with 0: asking for help goes before the work.
    const ProgramRun run =
        runVoluscope(fixture.scratch, {"help", "scan", fixture.tree.root(), "export", "Summary", "-"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("help\t\tshows this help message", 0), 0u);
    EXPECT_NE(run.out.find("export <configuration> <file>"), std::string::npos);
    EXPECT_NE(run.out.find("render <file.png>"), std::string::npos);
}

TEST(HeadlessRun, ExportsOfATreeThatChangesWhileItIsScannedStayConsistent) {
    // One thread creates, renames and deletes files and folders while exports with and
    // without filters run. No run may show a window's message (a refilter refused during a
    // pass, say), and each export must agree with itself: the footer's totals are the sums
    // of the files it lists.
    TempTree tree;
    TempTree scratch;
    scratch.makeFolder("config");
    // 30 folders of 20 files, 600 in all with 100 to 2,000 bytes, give the scan enough to read for
    // changes to fall into the middle of it.
    for (int folder = 0; folder < 30; ++folder) {
        for (int file = 0; file < 20; ++file) {
            // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "d" + to_string.
            std::string name = "d";
            name.append(std::to_string(folder)).append("/f").append(std::to_string(file)).append(".dat");
            tree.makeFile(name, 100 * (file + 1));
        }
    }
    voluscope::TExportConfig config;
    config.version = 2;
    config.description = "Totals";
    // Each file is written as an "F" line with its size, and the footer as one "T" line with the
    // program's own total and count. The loop below adds up the first kind and compares it with
    // the second.
    config.detailFormat = "{if{<%isfile%>}=={true}?{F <%disksizebytes%>{&br}}}";
    config.footerFormat = "T <%disksizebytes%> <%filecount%>{&br}";
    const std::string configFile = scratch.path("totals.xml");
    ASSERT_FALSE(voluscope::exportExportConfigFile(config, configFile).has_value());

    std::atomic<bool> stop{false};
    std::thread churn([&] {
        namespace fs = std::filesystem;
        // Failing renames are expected: folder and file number repeat together after 60 rounds,
        // when the file has long been renamed. The overloads with an error code report this
        // without an exception, which would end the process if it left the thread.
        std::error_code ignored;
        for (unsigned round = 0; !stop.load(); ++round) {
            const std::string folder = std::string("d").append(std::to_string(round % 30));
            tree.makeFile(folder + "/new" + std::to_string(round) + ".dat", 4096);
            fs::rename(tree.path(folder + "/f" + std::to_string(round % 20) + ".dat"),
                       tree.path(folder + "/g" + std::to_string(round) + ".dat"), ignored);
            // The folder goes away under another name and comes back, so a scan may find it under
            // either name or not at all, and a path it noted a moment ago may no longer exist.
            fs::rename(tree.path(folder), tree.path("r" + folder), ignored);
            fs::rename(tree.path("r" + folder), tree.path(folder), ignored);
            fs::remove(tree.path(folder + "/new" + std::to_string(round) + ".dat"), ignored);
        }
    });
    // The rounds take these in turn: no filter, one for file names, one for folder names and an
    // excluding one. The empty text adds no filter word at all.
    const char* const filters[] = {"", "*.dat", "\\d*", "|\\d1*"};
    for (int round = 0; round < 30; ++round) {
        std::vector<std::string> arguments{"scan", tree.root()};
        if (const std::string filter = filters[round % 4]; !filter.empty()) {
            arguments.insert(arguments.end(), {"filter", filter});
        }
        arguments.insert(arguments.end(), {"export", configFile, "-"});
        const ProgramRun run = runVoluscope(scratch, arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("Check"), std::string::npos) << "round " << round << ": " << run.err;
        int64_t sum = 0;
        int64_t files = 0;
        // Starts at -1, which no sum or count can equal, so an export that lost its footer fails
        // instead of passing as 0 against 0.
        int64_t total = -1;
        int64_t count = -1;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            // Reading by words drops a carriage return at the end of the line, since >> treats it
            // as a blank.
            std::istringstream words(line);
            std::string kind;
            words >> kind;
            if (kind == "F") {
                int64_t size = 0;
                words >> size;
                sum += size;
                ++files;
            } else if (kind == "T") {
                words >> total >> count;
            }
        }
        EXPECT_EQ(total, sum) << "round " << round << " filter " << filters[round % 4];
        EXPECT_EQ(count, files) << "round " << round << " filter " << filters[round % 4];
    }
    // Set before join(), because the thread's loop ends on this flag alone and join() would
    // otherwise wait for ever. The thread uses `tree` and `stop` by reference, so it must be
    // finished before they are destroyed.
    stop = true;
    churn.join();
}

// --- Saved scans (ncdu's JSON export): save <file> and open <file>.

namespace {

// Asks the shell, which searches the PATH as it will for the later commands; its exit status is 0
// when the name is found.
bool hasProgram(const char* name) {
    return std::system((std::string("command -v ") + name + " > /dev/null 2>&1").c_str()) == 0;
}

// The export lines of a saved file without the header line and without "mtime" (which
// ncdu re-exports only with -e).
std::string entriesWithoutTimes(const std::string& text) {
    // Without a line break find() gives npos, and npos + 1 is 0, so the text is then kept whole.
    std::string entries = text.substr(text.find('\n') + 1);
    for (size_t at = entries.find(",\"mtime\":"); at != std::string::npos;
         at = entries.find(",\"mtime\":", at)) {
        // The search starts one behind `at` to pass the field's own leading comma. In
        // {"name":"a","mtime":5,"asize":1} the piece ,"mtime":5 is erased and the comma before
        // "asize" stays, so the rest is still well formed. `at` then stands on that next comma,
        // where the search goes on.
        const size_t end = entries.find_first_of(",}", at + 1);
        entries.erase(at, end - at);
    }
    while (!entries.empty() && entries.back() == '\n') {
        entries.pop_back();
    }
    return entries;
}

} // namespace

TEST(HeadlessRun, ASavedScanOpensWithTheSameExport) {
    Fixture fixture;
    fixture.tree.makeFile("Sub/Deeper/c.log", 777);
    // Holds a byte that is not valid UTF-8 and quotation marks, which JSON must escape; both have
    // to survive saving and opening for the exports to agree.
    fixture.tree.makeFile(std::string("odd \xff name \"q\".txt"), 12);
    const std::string root = fixture.tree.root();
    const ProgramRun scanned =
        runVoluscope(fixture.scratch, {"scan", root, "export", "Grouped by folder", "-"});
    ASSERT_EQ(scanned.exitCode, 0) << scanned.err;
    for (const char* name : {"scan.json", "scan.json.gz"}) {
        const std::string file = fixture.scratch.path(name);
        const ProgramRun saved = runVoluscope(fixture.scratch, {"scan", root, "save", file});
        ASSERT_EQ(saved.exitCode, 0) << saved.err;
        const std::string again = fixture.scratch.path("again.json");
        // One run opens the file, exports it and saves it again, so the export and the second save
        // are checked on the same loaded tree.
        const ProgramRun opened =
            runVoluscope(fixture.scratch, {"open", file, "export", "Grouped by folder", "-", "save", again});
        EXPECT_EQ(opened.exitCode, 0) << opened.err;
        EXPECT_EQ(opened.out, scanned.out) << name;
        // Saved again, the file says the same (the time of the scan included).
        if (std::string(name) == "scan.json") {
            // Compared for the plain file alone: again.json is never compressed, so its bytes
            // cannot equal those of the gzip file.
            EXPECT_EQ(readFile(again), readFile(file));
        }
    }
}

// Empty files and folders (disk size 0) are part of a scan; the opened scan keeps them, in
// every export, plain or compressed.
TEST(HeadlessRun, AnOpenedScanKeepsEmptyFilesAndFolders) {
    Fixture fixture;
    fixture.tree.makeFile("empty.txt", 0);
    fixture.tree.makeFile("Sub/also empty", 0);
    fixture.tree.makeFolder("Empty folder");
    // Creates a folder that holds nothing but an empty folder, so neither has a file below it to
    // bring it into the scan.
    fixture.tree.makeFolder("Sub/Nested/Deeper");
    const std::string root = fixture.tree.root();
    for (const char* name : {"scan.json", "scan.json.gz"}) {
        const std::string file = fixture.scratch.path(name);
        ASSERT_EQ(runVoluscope(fixture.scratch, {"scan", root, "save", file}).exitCode, 0);
        for (const char* config : {"Summary", "Simple file list", "Grouped by folder"}) {
            // The tree is scanned anew for each configuration and compared with the saved file,
            // which shows that the file lost nothing the live scan still sees.
            const ProgramRun scanned = runVoluscope(fixture.scratch, {"scan", root, "export", config, "-"});
            const ProgramRun opened = runVoluscope(fixture.scratch, {"open", file, "export", config, "-"});
            ASSERT_EQ(scanned.exitCode, 0) << scanned.err;
            EXPECT_EQ(opened.exitCode, 0) << opened.err;
            EXPECT_EQ(opened.out, scanned.out) << name << ' ' << config;
        }
        const ProgramRun summary = runVoluscope(fixture.scratch, {"open", file, "export", "Summary", "-"});
        // Fixed numbers guard against a scan and an opened file that both leave something out and
        // so agree. The folders are the root, Sub, "Empty folder", Nested and Deeper; the files
        // are a.txt, b.bin and the two empty ones.
        EXPECT_NE(summary.out.find("Folders   : 5"), std::string::npos) << summary.out;
        EXPECT_NE(summary.out.find("Files     : 4"), std::string::npos) << summary.out;
    }
    // With filter terms the empty ones go, from a scan and from an opened scan alike.
    const std::string file = fixture.scratch.path("scan.json");
    // "*" matches any name, so the empty files are not dropped by their names but because a filter
    // is in use.
    const ProgramRun scanned =
        runVoluscope(fixture.scratch, {"scan", root, "filter", "*", "export", "Simple file list", "-"});
    const ProgramRun opened =
        runVoluscope(fixture.scratch, {"open", file, "filter", "*", "export", "Simple file list", "-"});
    EXPECT_EQ(opened.out, scanned.out);
    EXPECT_EQ(opened.out.find("empty"), std::string::npos) << opened.out;
}

TEST(HeadlessRun, ASavedScanKeepsWhatPassesTheFilter) {
    Fixture fixture;
    const ProgramRun run =
        runVoluscope(fixture.scratch, {"scan", fixture.tree.root(), "filter", "*.txt", "save", "-"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The name is looked for with its JSON quotes, as an entry of the saved scan. The save goes to
    // standard output, which must hold the filtered tree and not the whole one.
    EXPECT_NE(run.out.find("\"a.txt\""), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("b.bin"), std::string::npos) << run.out;
}

TEST(HeadlessRun, FilesOfNcduAndGduOpenWithTheTotalsOfAScan) {
    Fixture fixture;
    fixture.tree.makeFile("Sub/Deeper/c.log", 777);
    const std::string root = fixture.tree.root();
    const ProgramRun scanned = runVoluscope(fixture.scratch, {"scan", root, "export", "Summary", "-"});
    ASSERT_EQ(scanned.exitCode, 0) << scanned.err;
    // The peers write to the same path one after another. The second one's content is gzip
    // although its name ends in .json, so the program has to recognise compression by the content.
    const struct {
        const char* program;
        std::string command;
    } peers[] = {
        {"ncdu", "ncdu -o " + quoted(fixture.scratch.path("ncdu.json")) + " " + quoted(root)},
        {"ncdu", "ncdu -o - " + quoted(root) + " | gzip > " + quoted(fixture.scratch.path("ncdu.json"))},
        {"gdu", "gdu -n -o " + quoted(fixture.scratch.path("ncdu.json")) + " " + quoted(root)},
    };
    for (const auto& peer : peers) {
        // A missing program leaves out its own rows, and the installed ones are still compared.
        if (!hasProgram(peer.program)) {
            continue;
        }
        // The parentheses make the redirection cover both sides of the pipe, keeping the peers'
        // own output out of the test's.
        ASSERT_EQ(std::system(("(" + peer.command + ") > /dev/null 2>&1").c_str()), 0) << peer.command;
        const ProgramRun opened = runVoluscope(
            fixture.scratch, {"open", fixture.scratch.path("ncdu.json"), "export", "Summary", "-"});
        EXPECT_EQ(opened.exitCode, 0) << opened.err;
        EXPECT_EQ(opened.out, scanned.out) << peer.command;
    }
}

TEST(HeadlessRun, NcduReadsASavedScanAndExportsTheSameEntries) {
    if (!hasProgram("ncdu")) {
        GTEST_SKIP() << "ncdu is not installed";
    }
    Fixture fixture;
    // The control character \x01 and the quotes must be escaped and the byte 0xFF kept in a way
    // ncdu can read, or its export would differ in this entry.
    fixture.tree.makeFile(std::string("odd \xff\x01 name \"q\".txt"), 12);
    fixture.tree.makeFolder("Empty");
    const std::string file = fixture.scratch.path("scan.json");
    const ProgramRun saved = runVoluscope(fixture.scratch, {"scan", fixture.tree.root(), "save", file});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const std::string again = fixture.scratch.path("again.json");
    const int status =
        std::system(("ncdu -f " + quoted(file) + " -o " + quoted(again) + " > /dev/null 2>&1").c_str());
    // A run ended by a signal has no exit code, so this is asked before WEXITSTATUS is used.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(entriesWithoutTimes(readFile(again)), entriesWithoutTimes(readFile(file)));
}

TEST(HeadlessRun, FaultySavedScansAreBadInput) {
    Fixture fixture;
    const std::string output = fixture.scratch.path("never.json");
    // Ends right after "asize":, in the middle of an object, as a file does when its writing was
    // broken off.
    std::ofstream(fixture.scratch.path("cut.json")) << R"([1,2,{},[{"name":"/r"},{"name":"a","asize":)";
    // A name with a slash could lead outside the root it is listed under. The message counts bytes
    // from 0: the brace that opens this entry is byte 23.
    std::ofstream(fixture.scratch.path("slash.json")) << R"([1,2,{},[{"name":"/r"},{"name":"../x"}]])";
    // The row with two scan words is refused because a saved file holds one tree; the other rows
    // fail on reading the input or on creating the target.
    const struct {
        std::vector<std::string> arguments;
        std::string mentions;
    } cases[] = {
        {{"open", fixture.scratch.path("cut.json"), "save", output}, "ends early (truncated?)"},
        {{"open", fixture.scratch.path("slash.json"), "save", output},
         "the name \"../x\" is no single path component at byte 23"},
        {{"open", fixture.scratch.path("missing.json"), "save", output}, "cannot open the file"},
        {{"scan", fixture.tree.root(), "scan", fixture.tree.root(), "save", "-"}, "writes one scan"},
        {{"scan", fixture.tree.root(), "save", fixture.scratch.path("missing/out.json")}, "cannot write"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runVoluscope(fixture.scratch, c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.mentions;
        EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(std::filesystem::exists(output)) << c.mentions;
    }
}

// Hostile saved scans under an address-space limit: each is refused with one line before
// it takes much memory (a few hundred MB at most, checked by the limit itself: going past it
// would end in "out of memory", exit 1). A worker thread that the limit leaves no room for
// is one line too, never an abort.
TEST(HeadlessRun, HostileSavedScansAndTightMemoryEndWithOneLine) {
    if (!hasProgram("prlimit") || !hasProgram("gzip") || !hasProgram("awk")) {
        GTEST_SKIP() << "needs prlimit, gzip and awk";
    }
    Fixture fixture;
    // Lets awk write the large inputs straight to disk, so the test itself does not hold them in
    // memory. The program text goes between single quotes and must not contain any.
    const auto make = [&fixture](const std::string& name, const std::string& awkProgram, bool gzip) {
        const std::string file = fixture.scratch.path(name);
        const std::string command =
            "awk 'BEGIN { " + awkProgram + " }'" + (gzip ? " | gzip" : "") + " > " + quoted(file);
        EXPECT_EQ(std::system(command.c_str()), 0) << name;
        return file;
    };
    // Opens the outer array and the root folder "/r" and leaves both open; the programs that
    // append entries close them with "]]".
    const std::string head = "printf \"[1,2,{},[{\\\"name\\\":\\\"/r\\\"}\"; ";
    // 3,000,000 entries of one byte in about 70 KB.
    const std::string siblings =
        make("siblings.json.gz",
             head + "for (i = 0; i < 3000000; ++i) printf \",{\\\"name\\\":\\\"a\\\"}\"; print \"]]\"", true);
    // 12,000 names of 30,000 bytes in about 1 MB.
    const std::string names =
        make("names.json.gz",
             "n = \"\"; for (i = 0; i < 30000; ++i) n = n \"x\"; " + head +
                 "for (i = 0; i < 12000; ++i) printf \",{\\\"name\\\":\\\"%s\\\"}\", n; print \"]]\"",
             true);
    // Folders opened 20,000 deep, never closed.
    const std::string nested = make(
        "nested.json.gz", head + "for (i = 0; i < 20000; ++i) printf \",[{\\\"name\\\":\\\"a\\\"}\"", true);
    // A valid scan of 400,000 files: fine with memory, too large for 80 MB of address space.
    const std::string large =
        make("large.json",
             head + "for (i = 0; i < 400000; ++i) printf \",\\n{\\\"name\\\":\\\"f%d\\\",\\\"asize\\\":1}\", "
                    "i; print \"]]\"",
             false);
    const std::string output = fixture.scratch.path("never.txt");
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        // The limit in bytes: 1 << 30 is 1 GiB, 80 << 20 is 83,886,080 and 10 << 20 is 10,485,760.
        // The small ones make memory or a thread's stack run out; the large one leaves room, so
        // those files must be refused for what they hold.
        uint64_t addressSpace;
        int exitCode;
        std::string mentions;
    } cases[] = {
        {"siblings",
         {"open", siblings, "export", "Summary", output},
         1 << 30,
         2,
         "more entries than a saved scan"},
        {"long names",
         {"open", names, "export", "Summary", output},
         1 << 30,
         2,
         "cannot open the saved scan"},
        {"nesting", {"open", nested, "export", "Summary", output}, 1 << 30, 2, "nested deeper than"},
        {"large", {"open", large, "export", "Summary", output}, 80 << 20, 2, "more memory than this machine"},
        {"no room for a thread",
         {"scan", fixture.tree.root(), "export", "Summary", output},
         10 << 20,
         1,
         "cannot start a worker thread"},
    };
    for (const auto& c : cases) {
        // prlimit sets the limit and then starts env under it. Child processes inherit the limit,
        // so it also binds the program and the test process keeps its own memory.
        const ProgramRun run = runVoluscope(fixture.scratch, c.arguments,
                                            "prlimit --as=" + std::to_string(c.addressSpace) + " env");
        // A file too large for the memory is bad input and ends with 2, while a thread that cannot
        // start is a failure of the run and ends with 1.
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.mentions), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
        EXPECT_FALSE(std::filesystem::exists(output)) << c.name;
    }
    // 60 MB holds no thread with the scan's usual stack, but the workers start on smaller
    // ones (the read-ahead thread not at all) and the scan completes.
    const ProgramRun tight =
        runVoluscope(fixture.scratch, {"scan", fixture.tree.root(), "export", "Summary", "-"},
                     "prlimit --as=" + std::to_string(60 << 20) + " env");
    EXPECT_EQ(tight.exitCode, 0) << tight.err;
    EXPECT_NE(tight.out.find("Files"), std::string::npos) << tight.out;
    // The large scan itself is no fault: with room it opens.
    const ProgramRun opened = runVoluscope(fixture.scratch, {"open", large, "export", "Summary", "-"},
                                           "prlimit --as=1073741824 env");
    EXPECT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_NE(opened.out.find("Files     : 400000"), std::string::npos) << opened.out;
}

TEST(HeadlessRun, WithoutADisplayTheDesktopProgramSaysSoInOneLineAndExits2) {
    Fixture fixture;
    struct Case {
        const char* what;
        std::string environment;
        const char* says;
    };
    // Neither row exports or renders, so the program has to open a window. QT_QPA_PLATFORM is
    // removed as well, because a value such as "offscreen" would let Qt start without any display.
    const Case cases[] = {
        {"no display named", "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM", "no display to open"},
        // A display nobody serves: Qt would abort (and dump core) without our handler.
        {"a display that does not answer", "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:87",
         "cannot open the display"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runVoluscope(fixture.scratch, {"scan", fixture.tree.root()}, c.environment);
        // Tells an orderly end from an abort, which would not give exit code 2.
        EXPECT_EQ(run.exitCode, 2) << c.what;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
    }
}

// An existing output survives every run but a complete one: refused command lines, outputs
// that are also inputs, a failing output beside it, and a run killed while it scans or writes.
TEST(HeadlessRun, ExistingOutputsSurviveRefusedFailedAndKilledRuns) {
    Fixture fixture;
    const TempTree& scratch = fixture.scratch;
    const std::string report = scratch.path("report.txt");
    const std::string saved = scratch.path("saved.json");
    ASSERT_EQ(runVoluscope(scratch, {"scan", fixture.tree.root(), "save", saved}).exitCode, 0);
    const std::string savedBefore = readFile(saved);
    // Makes sure the saved file really lists the tree; comparing with an empty or cut file later
    // would prove little.
    ASSERT_NE(savedBefore.find("b.bin"), std::string::npos);
    scratch.makeFolder("somedir");
    // The link's target lies in a folder that does not exist, so the file cannot be created
    // through the link.
    ASSERT_EQ(::symlink("missing/target.json", scratch.path("dangling.json").c_str()), 0);
    // Most rows pair an output that would succeed with a fault elsewhere. The good one must not
    // take its final place before the whole run has succeeded: in the row with /dev/full the scan
    // for saved.json can be written, yet the old file has to remain because the export beside it
    // fails.
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string mentions;
    } cases[] = {
        {{"scan", fixture.tree.root(), "export", "Summary", report, "save", scratch.path("somedir")},
         2,
         "Is a directory"},
        {{"scan", fixture.tree.root(), "export", "Summary", report, "save", scratch.path("dangling.json")},
         2,
         "No such file or directory"},
        {{"scan", fixture.tree.root(), "export", "Summary", report, "render", scratch.path("somedir")},
         2,
         "Is a directory"},
        {{"open", saved, "export", "Summary", saved}, 2, "are the same file"},
        {{"open", saved, "save", saved}, 2, "are the same file"},
        {{"scan", fixture.tree.root(), "save", saved, "export", "Summary", "/dev/full"},
         1,
         "No space left on device"},
        {{"scan", fixture.tree.root(), "export", "Summary", report, "save", saved, "filter", ">5"},
         2,
         "has errors"},
    };
    for (const auto& c : cases) {
        // Written anew for each row, so a report replaced by one row does not make the next ones
        // fail too.
        std::ofstream(report) << "old";
        const ProgramRun run = runVoluscope(scratch, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.mentions << ": " << run.err;
        EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(readFile(report), "old") << c.mentions;
        EXPECT_EQ(readFile(saved), savedBefore) << c.mentions;
    }
    // Nothing but what the test made is left in the folder.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.root())) {
        names.insert(entry.path().filename().string());
    }
    // err.txt and out.txt are the captured streams of the runs. A temporary file left beside an
    // output would appear here as an additional name.
    EXPECT_EQ(names, (std::set<std::string>{"config", "dangling.json", "err.txt", "out.txt", "report.txt",
                                            "saved.json", "somedir"}));
}

TEST(HeadlessRun, AKilledSaveLeavesTheOldFile) {
    Fixture fixture;
    // 60 folders with 50 files each, so that the scan and the save take long enough for a kill to
    // fall inside them.
    for (int index = 0; index < 3000; ++index) {
        fixture.tree.makeFile("many/folder-" + std::to_string(index % 60) + "/file-" + std::to_string(index),
                              index);
    }
    const std::string saved = fixture.scratch.path("big.json.gz");
    std::ofstream(saved) << "old";
    // Killed at several points of the scan and the write; the last one may complete.
    for (const int milliseconds : {20, 80, 200, 400}) {
        // SIGKILL cannot be caught, so the program gets no chance to clean up: the old file and
        // the folder must be in order at every moment of the run.
        const std::string command = "XDG_CONFIG_HOME=" + quoted(fixture.scratch.path("config")) +
                                    " timeout -s KILL " + std::to_string(milliseconds) + "ms " +
                                    quoted(VOLUSCOPE_EXECUTABLE) + " scan " + quoted(fixture.tree.root()) +
                                    " save " + quoted(saved) + " 2>/dev/null";
        const int status = std::system(command.c_str());
        const std::string content = readFile(saved);
        // The exit status decides which content to expect, not the time, since a fast machine may
        // finish within any of these limits.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            EXPECT_EQ(content.substr(0, 2), "\x1f\x8b") << "a complete save replaced it with its gzip file";
        } else {
            EXPECT_EQ(content, "old") << "killed after " << milliseconds << " ms";
        }
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(fixture.scratch.root())) {
            ++entries;
        }
        // The command is run directly and its errors go to /dev/null, so there are no captured
        // streams to count here, unlike after runVoluscope.
        EXPECT_EQ(entries, 2u) << "config and big.json.gz: no partial file";
        // A completed save has replaced the old content, so it is put back for the next and longer
        // time limit.
        std::ofstream(saved) << "old";
    }
}

// A saved scan travels through a pipe: "save -" on one side, "open -" on the other, plain or
// gzip-compressed on the way.
TEST(HeadlessRun, ASavedScanOpensFromStandardInput) {
    Fixture fixture;
    const ProgramRun scanned =
        runVoluscope(fixture.scratch, {"scan", fixture.tree.root(), "export", "Summary", "-"});
    ASSERT_EQ(scanned.exitCode, 0) << scanned.err;
    const std::string program = quoted(VOLUSCOPE_EXECUTABLE);
    // An assignment before a command holds for that command alone, so each side of the pipe needs
    // it to use the test's settings and not the user's.
    const std::string settings = "XDG_CONFIG_HOME=" + quoted(fixture.scratch.path("config")) + " ";
    for (const std::string& between : {std::string(" | "), std::string(" | gzip | ")}) {
        const std::string output = fixture.scratch.path("piped.txt");
        const std::string command = settings + program + " scan " + quoted(fixture.tree.root()) + " save -" +
                                    between + settings + program + " open - export Summary - > " +
                                    quoted(output);
        // Run through bash for pipefail: a pipe normally reports the status of its last command,
        // which would hide a save or gzip that failed on the left.
        ASSERT_EQ(std::system(("bash -c " + quoted("set -o pipefail; " + command)).c_str()), 0) << between;
        EXPECT_EQ(readFile(output), scanned.out) << between;
    }
}
