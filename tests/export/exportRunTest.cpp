// The export run on scanned trees: the built-in configurations byte for byte, counters,
// sibling orders, the preview limit, abort, and failures of the output file.
#include "export/exportRun.h"

#include "export/exportConfigs.h"
#include "platform/safeFile.h"
#include "scannedTreeMap.h"
#include "support/tempTree.h"
#include "treemap/treeMapNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace voluscope;
using voluscope::testing::ScannedTreeMap;

namespace {

// Compares the description exactly, case included, and returns a reference into the object the
// list's pointer refers to. An unknown description throws, which GoogleTest reports as a failure
// of the calling test, so no caller has to check the result.
const TExportConfig& builtin(std::string_view description) {
    for (const TExportConfigPtr& config : builtinExportConfigs()) {
        if (config->description == description) {
            return *config;
        }
    }
    throw std::runtime_error("no built-in configuration");
}

// The defaults mean no grouping, no sort key and ascending order, so a test that passes three
// templates walks the siblings in treemap order. Fields not set here keep the defaults of
// TExportConfig.
TExportConfig configWith(std::string header, std::string detail, std::string footer,
                         std::string blockSorting = "none", std::string fineSorting = "none",
                         std::string direction = "asc") {
    TExportConfig config;
    config.headerFormat = std::move(header);
    config.detailFormat = std::move(detail);
    config.footerFormat = std::move(footer);
    config.blockSorting = std::move(blockSorting);
    config.fineSorting = std::move(fineSorting);
    config.fineSortingDirection = std::move(direction);
    return config;
}

// A failed read is recorded as a non-fatal failure and the test goes on with whatever is in
// `bytes`, so the caller's comparison usually fails as well and shows which report was concerned.
std::string fileContents(const std::string& path) {
    std::string bytes;
    EXPECT_FALSE(platform::readWholeFile(path, bytes).has_value());
    return bytes;
}

// The report fixture: a.txt (1,536 bytes) and Sub/b.bin (1,048,576 bytes) in a folder root.
// Reports show disk sizes: the allocated bytes, whole blocks.
struct ReportTree : ScannedTreeMap {
    // The files must exist before scan(), because the treemap is built once from what the scan
    // finds. A file created later, such as an out.txt written into the same folder, is not part of
    // the elements and leaves sizes and counts as they are.
    ReportTree() {
        tree.makeFile("a.txt", 1536);
        tree.makeFile("Sub/b.bin", 1048576);
        scan();
    }
};

TEST(ExportRunTest, BuiltinConfigurationsWriteTheirReportsByteForByte) {
    ReportTree fixture;
    const std::string root = fixture.tree.root();
    const std::string out = fixture.tree.path("out.txt");
    // The allocated size depends on the file system, so the expected text is computed and then
    // right-aligned to the eight characters of the report's size column. With 4 KiB blocks, 1,536
    // bytes occupy 4,096, which gives "4Kb" after five blanks. The subtraction is unsigned and
    // needs a text of at most eight characters.
    std::string aOnDisk = formatSizeText(voluscope::testing::allocatedBytes(fixture.tree.path("a.txt")));
    aOnDisk.insert(0, 8 - aOnDisk.size(), ' ');
    // The two ways of writing a megabyte are deliberate: Sub holds exactly 1,048,576 bytes and
    // prints "1Mb", while the root also holds the block of a.txt, is no longer a whole number of
    // megabytes and prints "1.0Mb".
    const struct {
        const char* description;
        std::string expected;
    } reports[] = {
        {"Grouped by folder", "\r\n" + root + " [1.0Mb]\r\n" + "  [" + aOnDisk + "] a.txt\r\n" + "\r\n" +
                                  root + "/Sub [1Mb]\r\n" + "  [     1Mb] b.bin\r\n"},
        {"Simple file list", root + "/a.txt\r\n" + root + "/Sub/b.bin\r\n"},
        {"Summary", "Total size: 1.0Mb\r\nFolders   : 2\r\nFiles     : 2\r\n"},
    };
    // The preview and the file must give the same bytes, so both are held against one expected
    // string. The reports share one output path, so each run also has to replace what the previous
    // one left there.
    for (const auto& report : reports) {
        const TExportConfig& config = builtin(report.description);
        EXPECT_EQ(previewExport(config, *fixture.root, fixture.proxy), report.expected) << report.description;
        const TExportResult result = exportToFile(config, *fixture.root, fixture.proxy, out);
        EXPECT_EQ(result.outcome, TExportOutcome::completed) << report.description;
        EXPECT_EQ(result.message, "Export completed");
        EXPECT_EQ(fileContents(out), report.expected) << report.description;
    }
}

// The walk goes depth first and writes a folder before its children, so b.bin comes directly after
// Sub and ahead of Sub's sibling a.txt. With no break in the template the paths run together,
// which shows that the export adds no separator of its own.
TEST(ExportRunTest, LineBreaksAreExactlyThoseTheTemplatesProduce) {
    ReportTree fixture;
    const std::string root = fixture.tree.root();
    // Treemap order (no sorting): Sub (1 MB) before a.txt.
    EXPECT_EQ(previewExport(configWith("", "<%pathfile%>", ""), *fixture.root, fixture.proxy),
              root + root + "/Sub" + root + "/Sub/b.bin" + root + "/a.txt");
    // Script mode removes the break between {script} and the group, and only {&br} puts one out.
    EXPECT_EQ(
        previewExport(configWith("", "{script}\r\n{<%file%>{&br}}", ""), *fixture.find("Sub"), fixture.proxy),
        "Sub\r\nb.bin\r\n");
    // Without {script} the leading break is ordinary template text. It is evaluated again for each
    // element, so a blank line also appears between Sub and b.bin.
    EXPECT_EQ(previewExport(configWith("", "\r\n{<%file%>{&br}}", ""), *fixture.find("Sub"), fixture.proxy),
              "\r\nSub\r\n\r\nb.bin\r\n");
}

TEST(ExportRunTest, SummaryCountsTheFocusFolderOnce) {
    ScannedTreeMap fixture;
    fixture.tree.makeFile("outside.txt", 1);
    // Files 0 to 3 go directly into focus, 4 to 6 into one, and 7 to 9 into one/two. This spreads
    // the ten files over three levels, and the sum has to reach through all of them.
    for (int i = 0; i < 10; ++i) {
        fixture.tree.makeFile("focus/" +
                                  std::string(i < 4   ? ""
                                              : i < 7 ? "one/"
                                                      : "one/two/") +
                                  "f" + std::to_string(i),
                              4096);
    }
    // An empty folder counts too: focus, one, two and three make the expected four. The focus is
    // counted once although it is both the header's element and the first element of the detail
    // walk. outside.txt lies beside the focus and must not appear in the eleventh place.
    fixture.tree.makeFolder("focus/three");
    fixture.scan();
    const std::string summary = previewExport(builtin("Summary"), *fixture.find("focus"), fixture.proxy);
    EXPECT_EQ(summary, "Total size: 40Kb\r\nFolders   : 4\r\nFiles     : 10\r\n") << "ten blocks of 4 KiB";
}

// The walk builds paths as it goes down; every element's <%path%> and <%pathfile%> are
// still its parent's and its own full path, from the root and from a focus deep inside.
TEST(ExportRunTest, PathsAreTheElementsOwnFromAnyFocus) {
    ScannedTreeMap fixture;
    std::string deep;
    // Each of the twelve levels gets a folder, a file and an empty folder, and `deep` keeps its
    // trailing slash so that names can be appended directly. After an empty folder or a file the
    // walk has to return to the parent's path, and names of different lengths show a path that was
    // cut back wrongly.
    for (int level = 0; level < 12; ++level) {
        deep += (level % 3 == 0 ? "folder with spaces " : "d") + std::to_string(level) + "/";
        fixture.tree.makeFile(deep + "file" + std::to_string(level) + ".txt", 10);
        fixture.tree.makeFolder(deep + "empty");
    }
    fixture.scan();
    const TExportConfig config = configWith("", "<%path%>|<%pathfile%>{&br}", "");
    // The reference asks each node for its own paths and does not build them on the way down. It
    // visits nodes from a stack, in another order than the export, so both lists are sorted before
    // they are compared.
    const auto expected = [](const TTreeMapNode& focus) {
        std::vector<std::string> lines;
        std::vector<const TTreeMapNode*> pending{&focus};
        while (!pending.empty()) {
            const TTreeMapNode* node = pending.back();
            pending.pop_back();
            lines.push_back(node->getParentPath() + "|" + node->getPath());
            node->forEachChild([&pending](TTreeMapNode* child) { pending.push_back(child); });
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    const auto exported = [&](const TTreeMapNode& focus) {
        const std::string text = previewExport(config, focus, fixture.proxy);
        std::vector<std::string> lines;
        // Each line ends with a break, since the template closes with {&br}. The loop takes the
        // text before each break and would leave out text after the last one.
        for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
            lines.push_back(text.substr(start, end - start));
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    // A focus at the fifth level makes the walk start from a path that is already long, not from
    // the root's.
    const TTreeMapNode* inner = fixture.find("folder with spaces 0/d1/d2/folder with spaces 3/d4");
    ASSERT_NE(inner, nullptr);
    for (const TTreeMapNode* focus : std::vector<const TTreeMapNode*>{fixture.root, inner}) {
        const std::vector<std::string> lines = exported(*focus);
        EXPECT_EQ(lines, expected(*focus));
        // Guards against two lists that agree only because both are short. The root gives 1 + 12 *
        // 3 = 37 elements. The inner focus gives itself, its file and its empty folder, and three
        // for each of the seven levels below it, 24 in all.
        EXPECT_GT(lines.size(), 20u);
    }
}

TEST(ExportRunTest, CountersOfThePasses) {
    ReportTree fixture;
    // The header counts the focus alone; the detail walk starts from zero again; local
    // counters run over the ordered siblings (files first: a.txt, then Sub).
    const TExportConfig config =
        configWith("<%count%>/<%filecount%>/<%foldercount%>/<%containercount%> <%localcount%>{&br}",
                   "<%file%> <%nestinglevel%> <%count%>/<%filecount%>/<%foldercount%> "
                   "<%localcount%>/<%localfilecount%>/<%localfoldercount%>/<%localcontainercount%>{&br}",
                   "<%count%>/<%filecount%>/<%foldercount%>/<%containercount%>", "files");
    const std::string root = fixture.tree.root();
    // In the line for Sub, 3/1/2 says that it is the third element walked, after one file, and the
    // second folder with the root. Its local part 2/1/1/1 counts only the siblings up to and
    // including itself. b.bin starts again at local 1 because it is the first child of another
    // folder, while the global count goes on to 4. The focus is not counted among siblings and
    // shows zeros.
    EXPECT_EQ(previewExport(config, *fixture.root, fixture.proxy), "1/0/1/1 0\r\n" + root +
                                                                       " 0 1/0/1 0/0/0/0\r\n"
                                                                       "a.txt 1 2/1/1 1/1/0/0\r\n"
                                                                       "Sub 1 3/1/2 2/1/1/1\r\n"
                                                                       "b.bin 2 4/2/2 1/1/0/0\r\n"
                                                                       "4/2/2/2");
    // A focus without children: header, one detail, footer seeing count 1.
    EXPECT_EQ(previewExport(config, *fixture.find("a.txt"), fixture.proxy),
              "1/1/0/0 0\r\na.txt 0 1/1/0 0/0/0/0\r\n1/1/0/0");
}

// The names of the focus's children in the order the export walks them.
std::vector<std::string> walkOrder(ScannedTreeMap& fixture, const std::string& block, const std::string& fine,
                                   const std::string& direction) {
    // The condition holds only at level 1, so the focus at level 0 and grandchildren from level 2
    // on write nothing. Each child's name is closed by a comma, which the loop below uses to
    // split, so names with commas cannot be used here. The preview limit also applies, so the tree
    // has to stay below a hundred elements.
    const TExportConfig config =
        configWith("", "{if{<%nestinglevel%>}=={1}?{<%file%>,}}", "", block, fine, direction);
    const std::string text = previewExport(config, *fixture.root, fixture.proxy);
    std::vector<std::string> names;
    for (size_t start = 0, comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1) {
        names.push_back(text.substr(start, comma - start));
    }
    return names;
}

TEST(ExportRunTest, ChildrenFollowTheBlockAndFineSorting) {
    ScannedTreeMap fixture;
    // Whole blocks, so that the disk sizes (the allocated bytes) keep the sizes' order.
    constexpr int64_t kBlocks = 4096;
    // In blocks the sizes are f3 300, F1 200, f1 and f2 100 each, F2 50. Files and folders are
    // interleaved by size, so grouping and sorting give visibly different orders, and the pair f1
    // and f2 tests ties.
    fixture.tree.makeFile("f1", 100 * kBlocks);
    fixture.tree.makeFile("f2", 100 * kBlocks);
    fixture.tree.makeFile("f3", 300 * kBlocks);
    fixture.tree.makeFile("F1/x", 200 * kBlocks);
    fixture.tree.makeFile("F2/y", 50 * kBlocks);
    fixture.scan();
    // The treemap's own order: descending disk size, f1 and f2 in the scan's order.
    std::vector<std::string> treemapOrder;
    for (const TTreeMapNode* child : fixture.root->childrenSnapshot()) {
        treemapOrder.emplace_back(child->getName());
    }
    const auto index = [&](const char* name) {
        return std::find(treemapOrder.begin(), treemapOrder.end(), name) - treemapOrder.begin();
    };
    // Equal elements end in the reverse of their treemap order.
    const bool f1First = index("f1") < index("f2");
    // A child is placed before the first sibling it does not sort after, so of two equal ones the
    // later goes in front. If the treemap has f1 before f2, the export has f2 before f1. The order
    // the scan finds them in is not fixed, so the expected names are worked out at run time.
    const std::string equalFirst = f1First ? "f2" : "f1";
    const std::string equalSecond = f1First ? "f1" : "f2";

    using Names = std::vector<std::string>;
    // Without grouping and without a key the direction has no effect, and even "desc" leaves the
    // treemap order, ties included.
    EXPECT_EQ(walkOrder(fixture, "none", "none", "desc"), treemapOrder);
    EXPECT_EQ(walkOrder(fixture, "none", "size", "desc"), (Names{"f3", "F1", equalFirst, equalSecond, "F2"}));
    // Turning the direction round does not turn the tie round: equalFirst stands before
    // equalSecond in both size orders.
    EXPECT_EQ(walkOrder(fixture, "none", "size", "asc"), (Names{"F2", equalFirst, equalSecond, "F1", "f3"}));
    // Names compare with case, and capitals come first, so both folders stand ahead of the files
    // even without grouping.
    EXPECT_EQ(walkOrder(fixture, "none", "name", "asc"), (Names{"F1", "F2", "f1", "f2", "f3"}));
    // Descending order applies inside the blocks only; the folders stay in front of the files.
    EXPECT_EQ(walkOrder(fixture, "folders", "name", "desc"), (Names{"F2", "F1", "f3", "f2", "f1"}));
    // Files first with no fine sorting: every file equals every file, so each block is
    // the reverse of the treemap order.
    Names filesFirst;
    // If the treemap order is f3, F1, f1, f2, F2, reading it backwards gives f2, f1, f3 for the
    // files and then F2, F1 for the folders. The second loop appends to the same list, so the two
    // loops must keep this order.
    for (auto name = treemapOrder.rbegin(); name != treemapOrder.rend(); ++name) {
        if (name->starts_with("f")) {
            filesFirst.push_back(*name);
        }
    }
    for (auto name = treemapOrder.rbegin(); name != treemapOrder.rend(); ++name) {
        if (name->starts_with("F")) {
            filesFirst.push_back(*name);
        }
    }
    EXPECT_EQ(walkOrder(fixture, "files", "none", "asc"), filesFirst);
    EXPECT_EQ(walkOrder(fixture, "files", "size", "desc"),
              (Names{"f3", equalFirst, equalSecond, "F1", "F2"}));
}

TEST(ExportRunTest, PreviewStopsAfterAHundredElements) {
    ScannedTreeMap fixture;
    for (int i = 0; i < 999; ++i) {
        fixture.tree.makeFile("many/f" + std::to_string(i), 0);
    }
    fixture.scan();
    // The focus and its 999 files make 1,000 elements, far beyond the preview's hundred. The files
    // are empty, as only their number matters.
    const TTreeMapNode* focus = fixture.find("many");
    ASSERT_EQ(focus->childCount(), 999);
    const TExportConfig config = configWith("H{&br}", "<%count%>{&br}", "F<%count%>");
    std::string expected = "H\r\n";
    for (int i = 1; i <= 100; ++i) {
        expected += std::to_string(i) + "\r\n";
    }
    // The footer is still written after the limit is reached, and its count is 101: the element
    // past the limit is counted, but its detail is not written.
    expected += "F101";
    EXPECT_EQ(previewExport(config, *focus, fixture.proxy), expected);
    // A file export has no such limit.
    const TExportResult result = exportToFile(config, *focus, fixture.proxy, fixture.tree.path("out.txt"));
    EXPECT_EQ(result.count, 1000u);
    EXPECT_TRUE(fileContents(fixture.tree.path("out.txt")).ends_with("1000\r\nF1000"));
}

TEST(ExportRunTest, AbortAfterAFileLeavesAPartialFileAndSaysSo) {
    ScannedTreeMap fixture;
    for (int i = 0; i < 10; ++i) {
        // Whole 4 KiB blocks, so that the disk sizes keep the sizes' order.
        fixture.tree.makeFile(std::string("f").append(std::to_string(i)), 4096 * (i + 1));
    }
    fixture.scan();
    // The path leads out of the scanned folder, so the test removes the file itself at the end.
    const std::string out = fixture.tree.path("../export-abort.txt");
    const TExportConfig config = configWith("", "<%file%>{&br}", "END", "none", "size", "desc");
    std::vector<uint64_t> done;
    uint64_t total = 0;
    // Starts at -1 so that a callback that never ran cannot pass for one that ran without the
    // lock.
    int readHoldsInCallback = -1;
    TExportProgress progress;
    progress.fileWritten = [&](uint64_t bytes, uint64_t focusBytes) {
        done.push_back(bytes);
        total = focusBytes;
        readHoldsInCallback = fixture.proxy.lock.readHoldsOfThisThread();
    };
    // Becomes true once the third file has been recorded, so the export has to notice it after
    // that file and before the fourth.
    progress.abortRequested = [&] { return done.size() == 3; };
    const TExportResult result = exportToFile(config, *fixture.root, fixture.proxy, out, progress);
    EXPECT_EQ(result.outcome, TExportOutcome::aborted);
    EXPECT_EQ(result.message, "Export aborted, output file is incomplete");
    // Files go out largest first, with 10, 9 and 8 blocks, so the running sums are 10, 19 and 27.
    // Only files report progress; the root's own line adds no entry. The total of 55 is the sum of
    // 1 to 10, and 27 / 55 is 0.4909, or 4909 on a scale of ten thousand.
    EXPECT_EQ(done, (std::vector<uint64_t>{10 * 4096, 19 * 4096, 27 * 4096}));
    EXPECT_EQ(total, 55u * 4096);
    EXPECT_EQ(exportProgressPosition(done.back(), total), 4909);
    // The callback runs while the export holds the tree's read lock once. Code called from there
    // must not wait for the write lock. After an abort the hold has to be gone again.
    EXPECT_EQ(readHoldsInCallback, 1);
    EXPECT_EQ(fixture.proxy.lock.readHoldsOfThisThread(), 0);
    // An abort ends the detail lines but not the report: the footer still follows the third file,
    // while outcome and message say that the file is incomplete.
    std::string expected = fixture.tree.root();
    expected += "\r\nf9\r\nf8\r\nf7\r\nEND";
    EXPECT_EQ(fileContents(out), expected);
    ::unlink(out.c_str());
}

TEST(ExportRunTest, FailuresOfTheOutputFileAreReportedWithTheirReason) {
    ReportTree fixture;
    // On Linux /dev/full can be opened, but writes to it fail for lack of space. This reaches the
    // write error without filling a disk, and the lock must be released on this path too.
    const TExportResult full =
        exportToFile(builtin("Simple file list"), *fixture.root, fixture.proxy, "/dev/full");
    EXPECT_EQ(full.outcome, TExportOutcome::writeFailed);
    EXPECT_EQ(full.reason, "No space left on device");
    EXPECT_EQ(full.message, "Export failed, output file is incomplete: No space left on device");
    EXPECT_EQ(fixture.proxy.lock.readHoldsOfThisThread(), 0);

    // The folder "none" does not exist and the export does not create it, so opening fails. Here
    // the system's reason is kept in its own field and is not appended to the message, unlike
    // after a failed write.
    const TExportResult missing = exportToFile(builtin("Simple file list"), *fixture.root, fixture.proxy,
                                               fixture.tree.path("none/out.txt"));
    EXPECT_EQ(missing.outcome, TExportOutcome::cannotOpen);
    EXPECT_EQ(missing.message, "Cannot open file for writing");
    EXPECT_EQ(missing.reason, "No such file or directory");
}

TEST(ExportRunTest, NamesAreWrittenAsTheFileSystemsBytes) {
    ScannedTreeMap fixture;
    fixture.tree.makeFile("caf\xc3\xa9", 2);
    fixture.tree.makeFile("bad\xff\xfe", 1);
    fixture.scan();
    const std::string out = fixture.tree.path("../export-bytes.txt");
    // The second name is not valid UTF-8 and must come through without replacement characters. The
    // condition leaves out the root, whose path differs from run to run.
    const TExportConfig config =
        configWith("", "{if{<%isfile%>}=={true}?{<%file%>|}}", "", "none", "size", "desc");
    ASSERT_EQ(exportToFile(config, *fixture.root, fixture.proxy, out).outcome, TExportOutcome::completed);
    EXPECT_EQ(fileContents(out), "caf\xc3\xa9|bad\xff\xfe|");
    ::unlink(out.c_str());
}

} // namespace
