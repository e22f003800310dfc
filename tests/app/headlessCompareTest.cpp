// Headless runs that hold a scan against a saved one: the "Changes" export byte for byte,
// the filter's change terms, a live scan against its own earlier save, and the refusals.
#include "programRun.h"
#include "support/tempTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

using voluscope::testing::ProgramRun;
using voluscope::testing::quoted;
using voluscope::testing::readFile;
using voluscope::testing::runVoluscope;
using voluscope::testing::TempTree;

namespace {

// Runs the built program on pairs of scans and checks its exit code, standard output and standard
// error. Most tests open two hand-written saved scans with fixed sizes, so the expected report can
// be exact; one saves a real folder, changes it and scans it again. Texts go to disk in binary
// mode, so their bytes arrive unchanged. Successful comparisons end with exit code 0, refused ones
// with 2 and one line.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Two saved scans of one root a month apart: a log grew, a photo shrank, a log and a
// folder went, a file with an accented name was renamed, a folder became a file and a
// folder of videos came.
struct SavedScans {
    // Declared before the two paths because their initialisers call scratch.path(); members are
    // built in the order they are declared.
    TempTree scratch;
    std::string earlier = scratch.path("old.json");
    std::string later = scratch.path("new.json");
    SavedScans() {
        scratch.makeFolder("config");
        // In this format a folder is an array whose first object names it, and a file is a plain
        // object. The sizes add up to 36,864 bytes, the 36Kb at the start of the report, and to
        // 1,103,872 bytes in the later scan.
        writeFile(earlier, R"([1,2,{"progname":"voluscope","timestamp":1700000000},[{"name":"/srv/data"},)"
                           R"({"name":"keep.txt","asize":4096,"dsize":4096},)"
                           R"([{"name":"log"},{"name":"app.log","asize":8192,"dsize":8192},)"
                           R"({"name":"old.log","asize":4096,"dsize":4096}],)"
                           R"([{"name":"photos"},{"name":"a.jpg","asize":12288,"dsize":12288}],)"
                           R"({"name":"café menu.txt","asize":4096,"dsize":4096},)"
                           R"([{"name":"build"},{"name":"x.o","asize":4096,"dsize":4096}]]])");
        writeFile(later, R"([1,2,{"progname":"voluscope","timestamp":1702592000},[{"name":"/srv/data"},)"
                         R"({"name":"keep.txt","asize":4096,"dsize":4096},)"
                         R"([{"name":"log"},{"name":"app.log","asize":40960,"dsize":40960}],)"
                         R"([{"name":"photos"},{"name":"a.jpg","asize":4096,"dsize":4096}],)"
                         R"({"name":"café menu v2.txt","asize":4096,"dsize":4096},)"
                         R"({"name":"build","asize":2048,"dsize":2048},)"
                         R"([{"name":"videos"},{"name":"clip.mp4","asize":1048576,"dsize":1048576}]]])");
    }
};

TEST(HeadlessCompare, TheChangesExportListsEveryChangeLargestFirst) {
    SavedScans scans;
    const ProgramRun run = runVoluscope(
        scans.scratch, {"open", scans.later, "compare", scans.earlier, "export", "Changes", "-"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Rows are ordered by the size of the change, whatever its sign, and equal changes by path: of
    // the four 4Kb rows "café menu v2.txt" precedes "café menu.txt" because a blank sorts before a
    // dot. A folder that came or went is one row without its files, and "build", once a folder and
    // now a file, gives a deleted and a new row.
    EXPECT_EQ(run.out, "Changes in /srv/data: 36Kb -> 1.0Mb (+1.0Mb)\r\n"
                       "new           +1Mb        0b ->      1Mb  /srv/data/videos\r\n"
                       "grown        +32Kb       8Kb ->     40Kb  /srv/data/log/app.log\r\n"
                       "shrunk        -8Kb      12Kb ->      4Kb  /srv/data/photos/a.jpg\r\n"
                       "deleted       -4Kb       4Kb ->       0b  /srv/data/build\r\n"
                       "new           +4Kb        0b ->      4Kb  /srv/data/café menu v2.txt\r\n"
                       "deleted       -4Kb       4Kb ->       0b  /srv/data/café menu.txt\r\n"
                       "deleted       -4Kb       4Kb ->       0b  /srv/data/log/old.log\r\n"
                       "new           +2Kb        0b ->      2Kb  /srv/data/build\r\n"
                       "Changes: 8\r\n");
}

TEST(HeadlessCompare, ChangeTermsFilterWhatChanged) {
    SavedScans scans;
    // The fixture's sizes decide the rows. app.log grew by 32Kb, so "grown>8kb" finds it, while
    // a.jpg shrank by 8Kb and "sh>9kb" finds nothing. A limit includes its own value: the new
    // 4,096-byte file passes "gr<4kb". Deleted elements are not listed, since the export walks the
    // later scan.
    const struct {
        std::string filter;
        std::string files;
    } cases[] = {
        // A new element grew by its whole size.
        {"grown>8kb", "/srv/data/videos/clip.mp4\r\n/srv/data/log/app.log\r\n"},
        {"gr<4kb", "/srv/data/café menu v2.txt\r\n/srv/data/build\r\n"},
        {"shrunk>1kb", "/srv/data/photos/a.jpg\r\n"},
        {"sh>9kb", ""},
        {":new", "/srv/data/café menu v2.txt\r\n/srv/data/build\r\n/srv/data/videos/clip.mp4\r\n"},
        {":change:shrunk+grown", "/srv/data/log/app.log\r\n/srv/data/photos/a.jpg\r\n"},
        {":changes:-new,-unchanged", "/srv/data/log/app.log\r\n/srv/data/photos/a.jpg\r\n"},
        {"|:change:unchanged-grown", "/srv/data/log/app.log\r\n"},
        {":same", "/srv/data/keep.txt\r\n"},
        {":grown;*.log", "/srv/data/log/app.log\r\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run =
            runVoluscope(scans.scratch, {"open", scans.later, "compare", scans.earlier, "filter", c.filter,
                                         "export", "Simple file list", "-"});
        EXPECT_EQ(run.exitCode, 0) << c.filter << ": " << run.err;
        EXPECT_EQ(run.out, c.files) << c.filter;
    }
}

TEST(HeadlessCompare, AScanHeldAgainstItsOwnEarlierSave) {
    TempTree tree;
    // A folder apart from the scanned one, so that the saved file and the settings do not turn up
    // as changes.
    TempTree scratch;
    scratch.makeFolder("config");
    tree.makeFile("grows.bin", 4096);
    tree.makeFile("goes.bin", 8192);
    tree.makeFile("same.bin", 4096);
    // The line break and the byte 0xFF, which is not valid UTF-8, must come back from the saved
    // file unchanged; otherwise the file would show as one deleted and one new element.
    tree.makeFile("odd\nname \xff.bin", 4096);
    const std::string saved = scratch.path("before.json.gz");
    ASSERT_EQ(runVoluscope(scratch, {"scan", tree.root(), "save", saved}).exitCode, 0);
    tree.makeFile("grows.bin", 262144);
    std::remove(tree.path("goes.bin").c_str());
    tree.makeFile("fresh/new.bin", 65536);
    tree.makeFile("odd\nname \xff.bin", 131072);

    // Blocks differ between file systems: the kinds and paths stand in order, the sizes vary.
    const ProgramRun run =
        runVoluscope(scratch, {"scan", tree.root(), "compare", saved, "export", "Changes", "-"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines;
    // Lines are cut at "\r\n" and not with getline, because a file name here holds a bare "\n"
    // that must stay inside its row.
    for (size_t start = 0, end; (end = run.out.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = run.out.substr(start, end - start);
        const size_t pathAt = line.find(tree.root() + "/");
        std::string shown = line.substr(0, line.find(' '));
        if (pathAt != std::string::npos && !line.starts_with("Changes in ")) {
            shown += ' ';
            // Keeps the path from the slash after the root, so a row becomes "grown /grows.bin"
            // whatever the temporary folder is called.
            shown.append(line, pathAt + tree.root().size());
        }
        lines.push_back(shown);
    }
    // The order holds in spite of differing block sizes because the changes lie far apart: by file
    // length about 252Kb, 124Kb, 64Kb and 8Kb.
    EXPECT_EQ(lines, (std::vector<std::string>{"Changes", "grown /grows.bin", "grown /odd\nname \xff.bin",
                                               "new /fresh", "deleted /goes.bin", "Changes:"}))
        << run.out;
    EXPECT_TRUE(run.out.ends_with("Changes: 4\r\n")) << run.out;
}

TEST(HeadlessCompare, RefusalsAreBadInputInOneLine) {
    SavedScans scans;
    // The outer array closes right after its header object, so the file has no folder to compare
    // with.
    writeFile(scans.scratch.path("broken.json"), "[1,2,{}");
    // The last row names the comparison file as the export's target as well; it must be refused
    // before writing, or the export would overwrite its own input.
    const struct {
        std::vector<std::string> arguments;
        std::string mentions;
    } cases[] = {
        {{"open", scans.later, "filter", "grown>1mb", "export", "Summary", "-"},
         "need a saved scan to compare with"},
        {{"open", scans.later, "filter", ":new", "export", "Summary", "-"},
         "need a saved scan to compare with"},
        {{"open", scans.later, "export", "Changes", "-"}, "give compare <file>"},
        {{"open", scans.later, "compare", scans.scratch.path("missing.json"), "export", "Changes", "-"},
         "cannot open the saved scan"},
        {{"open", scans.later, "compare", scans.scratch.path("broken.json"), "export", "Changes", "-"},
         "to compare with"},
        {{"open", scans.later, "compare", "-", "export", "Changes", "-"}, "not from standard input"},
        {{"open", scans.later, "compare", scans.earlier, "filter", ":change:purple", "export", "Changes",
          "-"},
         "Bad change specifier (new, grown, shrunk...)"},
        {{"open", scans.later, "compare", scans.earlier, "export", "Changes", scans.earlier},
         "are the same file"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runVoluscope(scans.scratch, c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.mentions << ": " << run.err;
        EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "") << c.mentions;
    }
    // A scan compared with itself: nothing changed.
    const ProgramRun same =
        runVoluscope(scans.scratch, {"open", scans.later, "compare", scans.later, "export", "Changes", "-"});
    // One file may serve as both inputs, since it is read and not written; the same-file refusal
    // concerns outputs.
    EXPECT_EQ(same.exitCode, 0) << same.err;
    EXPECT_EQ(same.out, "Changes in /srv/data: 1.0Mb -> 1.0Mb (0b)\r\nChanges: 0\r\n");
}

} // namespace
