// The summary of a view's focus on real scanned trees: the file-type table and the first
// files equal a count made independently from the disk (per class and extension: files and
// bytes), also after a filter and after changes the watch brings in; the masks of a row,
// applied as the view's filter, show exactly that row's files.
#include "view/focusSummaryWorker.h"

#include "cache/dataCache.h"
#include "config/config.h"
#include "support/polling.h"
#include "support/recordingViewHost.h"
#include "support/tempTree.h"
#include "support/temporarySettings.h"
#include "support/treeMapPaths.h"
#include "treemap/fileTypes.h"
#include "treemap/focusSummary.h"
#include "treemap/treeMapNode.h"
#include "view/viewCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace voluscope;
using voluscope::testing::pollUntil;
using voluscope::testing::RecordingViewHost;
using voluscope::testing::TemporarySettings;
using voluscope::testing::TempTree;

namespace {

std::string lowered(std::string text) {
    for (char& c : text) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

// The row a file belongs to, found the plain way the File Classes style describes: the
// classes in list order, in each the extensions in list order, the first whose "." + e
// ends the name (letter case aside); else the text after the last dot, or none.
std::string rowKeyOf(const std::string& name, const std::vector<TFileGroup>& classes) {
    const std::string name_ = lowered(name);
    for (const TFileGroup& group : classes) {
        for (const std::string& extension : group.extensions) {
            std::string tail = ".";
            tail += lowered(extension);
            if (!extension.empty() && name_.size() > tail.size() - 1 && name_.ends_with(tail)) {
                std::string key = group.description;
                key += '/';
                key += lowered(extension);
                return key;
            }
        }
    }
    const size_t dot = name_.rfind('.');
    if (dot == std::string::npos || dot + 1 == name_.size()) {
        return "no extension";
    }
    std::string key = "other/";
    key += name_.substr(dot + 1);
    return key;
}

struct DiskFile {
    std::string path; // relative
    std::string name;
    int64_t size = 0;
    int64_t diskSize = 0;
};

// Every regular file below `root` that `passes`.
std::vector<DiskFile> filesOnDisk(const std::string& root,
                                  const std::function<bool(const DiskFile&)>& passes) {
    std::vector<DiskFile> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_symlink() || !entry.is_regular_file()) {
            continue;
        }
        DiskFile file;
        file.path = std::filesystem::relative(entry.path(), root).string();
        file.name = entry.path().filename().string();
        file.size = static_cast<int64_t>(entry.file_size());
        file.diskSize = voluscope::testing::allocatedBytes(entry.path().string());
        if (passes(file)) {
            files.push_back(file);
        }
    }
    return files;
}

using Counts = std::map<std::string, TFileTypeCount>;

Counts independentCounts(const std::vector<DiskFile>& files, const std::vector<TFileGroup>& classes) {
    Counts counts;
    for (const DiskFile& file : files) {
        counts[rowKeyOf(file.name, classes)].add(file.size, file.diskSize);
    }
    return counts;
}

// The table's extension rows (and "no extension") as the same keys; the group rows must
// be the sums of their extension rows and the total the sum of all.
Counts tableCounts(const TFileTypeTable& table) {
    Counts counts;
    TFileTypeCount total;
    for (const TFileTypeRow& group : table.groups) {
        total.add(group.count);
        if (group.kind == TFileTypeKind::noExtension) {
            if (group.count.files > 0) {
                counts["no extension"] = group.count;
            }
            continue;
        }
        TFileTypeCount sum;
        for (const TFileTypeRow& row : group.extensions) {
            std::string key = group.name;
            key += '/';
            key += row.name;
            counts[key] = row.count;
            sum.add(row.count);
        }
        EXPECT_EQ(sum, group.count) << group.name;
    }
    EXPECT_EQ(total, table.total);
    return counts;
}

// The first files by size as the independent count orders them (size, then path).
std::vector<std::string> largestPaths(std::vector<DiskFile> files) {
    std::sort(files.begin(), files.end(), [](const DiskFile& a, const DiskFile& b) {
        return a.size != b.size ? a.size > b.size : a.path < b.path;
    });
    std::vector<std::string> paths;
    for (const DiskFile& file : files) {
        paths.push_back(file.path);
    }
    return paths;
}

std::vector<std::string> pathsOf(const std::vector<TListedFile>& files) {
    std::vector<std::string> paths;
    for (const TListedFile& file : files) {
        paths.push_back(file.path);
    }
    return paths;
}

// The settings' classes: the defaults and one more that lists extensions the earlier
// classes also list ("gz", "3gp") beside one of its own ("txt").
std::vector<TFileGroup> testClasses() {
    std::vector<TFileGroup> classes = defaultFileGroups();
    classes.emplace_back("Notes", "gz;TXT;3gp", 0x00123456);
    return classes;
}

void makeTypesTree(const TempTree& tree) {
    tree.makeFile("photos/a.JPG", 7000);
    tree.makeFile("photos/b.jpg", 3000);
    tree.makeFile("photos/raw/c.nef", 20000);
    tree.makeFile("backup.tar.gz", 50000);
    tree.makeFile("old/d.gz", 1200);
    tree.makeFile("media/clip.3gp", 9000);
    tree.makeFile("media/movie.mkv", 64000);
    tree.makeFile("notes/todo.txt", 300);
    tree.makeFile("notes/plan.Txt", 4100);
    tree.makeFile("notes/empty.txt", 0);
    tree.makeFile("README", 800);
    tree.makeFile(".bashrc", 120);
    tree.makeFile("trailing.", 50);
    tree.makeFile("data/values.csv", 33000);
    tree.makeFile("data/more/values.CSV", 100);
    tree.makeFile("data/archive.weird", 5);
}

struct SummaryFixture {
    TemporarySettings settings{[](TConfig& config) {
        config.fileGroups = testClasses();
        config.rebuildColorRamps();
    }};
    TempTree tree;
    TDataCache cache;
    RecordingViewHost host;
    std::unique_ptr<TViewCore> view;
    std::unique_ptr<TFocusSummaryWorker> worker;

    ~SummaryFixture() { worker.reset(); } // before the view

    void open() {
        view = std::make_unique<TViewCore>(tree.root(), "", "", cache, host);
        view->resizeBuffer(400, 300);
        ASSERT_TRUE(view->startSurveying());
        worker = std::make_unique<TFocusSummaryWorker>(*view, nullptr);
        ASSERT_TRUE(host.waitUntil([&] { return !view->isMasterScanning(); }));
    }
    void filter(const std::string& text) {
        view->setFilterText(text);
        ASSERT_TRUE(view->applyFilterBox());
        waitForFilter();
    }
    void waitForFilter() {
        ASSERT_TRUE(host.waitUntil([&] {
            view->startPendingRefilters();
            return !view->isFiltering() && !view->hasPendingRefilters();
        }));
    }
    // A summary made after everything the view knows now.
    std::shared_ptr<const TFocusSummary> summary() {
        const uint64_t before = worker->latest().serial;
        worker->refresh(true);
        EXPECT_TRUE(pollUntil([&] { return !worker->busy() && worker->latest().serial > before; }));
        return worker->latest().summary;
    }
};

TEST(FocusSummary, TheTablesEqualAnIndependentCountOfTheDisk) {
    SummaryFixture fixture;
    makeTypesTree(fixture.tree);
    fixture.open();
    const auto summary = fixture.summary();
    ASSERT_TRUE(summary);
    const std::vector<DiskFile> files =
        filesOnDisk(fixture.tree.root(), [](const DiskFile&) { return true; });
    EXPECT_EQ(tableCounts(summary->types), independentCounts(files, testClasses()));
    EXPECT_EQ(summary->types.total.files, 16);
    // Every class of the settings has its row, files or not; the "gz" of the last class
    // went to the archives, which list it first; "tar.gz" goes with "gz", listed before it.
    ASSERT_EQ(summary->types.groups.size(), testClasses().size() + 2);
    const auto archives =
        std::find_if(summary->types.groups.begin(), summary->types.groups.end(),
                     [](const TFileTypeRow& row) { return row.name == "Archives/Disk images"; });
    ASSERT_NE(archives, summary->types.groups.end());
    ASSERT_EQ(archives->extensions.size(), 1u);
    EXPECT_EQ(archives->extensions.front().name, "gz");
    EXPECT_EQ(archives->extensions.front().count.files, 2);
    // Sorted by size; the classes without files last, in the settings' order.
    EXPECT_EQ(summary->types.groups.front().name, "Video/Movies");
    EXPECT_EQ(summary->types.groups.back().name, "Audio/Music");
    EXPECT_EQ(summary->types.groups.back().count, TFileTypeCount{});
    {
        const TReadGuard read(fixture.cache);
        EXPECT_EQ(summary->types.focusDiskSize, fixture.view->root()->getDiskSize());
    }
    EXPECT_EQ(pathsOf(summary->files(TLargestOrder::size)), largestPaths(files));
    EXPECT_EQ(summary->files(TLargestOrder::size).front().path, "media/movie.mkv");
    EXPECT_EQ(summary->files(TLargestOrder::size).front().size, 64000);
    // The largest by disk size: the same files, each with its allocated bytes.
    for (const TListedFile& file : summary->files(TLargestOrder::diskSize)) {
        EXPECT_EQ(file.diskSize, voluscope::testing::allocatedBytes(fixture.tree.path(file.path)))
            << file.path;
    }
    EXPECT_EQ(summary->files(TLargestOrder::newest).size(), files.size());
    EXPECT_EQ(summary->files(TLargestOrder::oldest).size(), files.size());
}

TEST(FocusSummary, TheTablesCoverTheFocusOnlyAndFollowTheFilter) {
    SummaryFixture fixture;
    makeTypesTree(fixture.tree);
    fixture.open();
    // A focus below the root: only its files, paths relative to it.
    {
        const TReadGuard read(fixture.cache);
        TTreeMapNode* data = voluscope::testing::nodeAtPath(fixture.view->root(), "data");
        ASSERT_NE(data, nullptr);
        fixture.view->setFocus(data, true);
    }
    auto summary = fixture.summary();
    std::vector<DiskFile> files =
        filesOnDisk(fixture.tree.path("data"), [](const DiskFile&) { return true; });
    EXPECT_EQ(tableCounts(summary->types), independentCounts(files, testClasses()));
    EXPECT_EQ(pathsOf(summary->files(TLargestOrder::size)),
              (std::vector<std::string>{"values.csv", "more/values.CSV", "archive.weird"}));
    fixture.view->goRoot();

    // A filtered view leaves out what takes no room on the disk (see filterWalk), so the
    // count of the disk does too. A size filter: the files of at least 3 KB.
    fixture.filter("size>3kb");
    summary = fixture.summary();
    files = filesOnDisk(fixture.tree.root(), [](const DiskFile& file) { return file.size >= 3072; });
    EXPECT_EQ(tableCounts(summary->types), independentCounts(files, testClasses()));
    EXPECT_EQ(pathsOf(summary->files(TLargestOrder::size)), largestPaths(files));

    // Name and folder masks.
    fixture.filter("*.txt;*.csv;|\\more");
    summary = fixture.summary();
    files = filesOnDisk(fixture.tree.root(), [](const DiskFile& file) {
        const std::string name = lowered(file.name);
        return (name.ends_with(".txt") || name.ends_with(".csv")) &&
               file.path.find("more/") == std::string::npos && file.diskSize > 0;
    });
    EXPECT_EQ(tableCounts(summary->types), independentCounts(files, testClasses()));
}

TEST(FocusSummary, TheTablesFollowWatchedChanges) {
    SummaryFixture fixture;
    makeTypesTree(fixture.tree);
    fixture.open();
    fixture.summary();
    fixture.tree.makeFile("photos/new.png", 12000);
    fixture.tree.makeFile("notes/plan.Txt", 90000); // grows
    std::filesystem::remove(fixture.tree.path("media/movie.mkv"));
    std::filesystem::rename(fixture.tree.path("README"), fixture.tree.path("README.md"));
    std::filesystem::create_directories(fixture.tree.path("fresh/deeper"));
    fixture.tree.makeFile("fresh/deeper/x.flac", 4444);
    const std::vector<DiskFile> files =
        filesOnDisk(fixture.tree.root(), [](const DiskFile&) { return true; });
    const Counts expected = independentCounts(files, testClasses());
    std::shared_ptr<const TFocusSummary> summary;
    EXPECT_TRUE(pollUntil([&] {
        fixture.waitForFilter();
        summary = fixture.summary();
        return tableCounts(summary->types) == expected;
    })) << "the watch did not bring the changes in";
    EXPECT_EQ(pathsOf(summary->files(TLargestOrder::size)), largestPaths(files));
}

TEST(FocusSummary, TheMasksOfARowShowExactlyItsFiles) {
    SummaryFixture fixture;
    makeTypesTree(fixture.tree);
    fixture.open();
    const auto all = fixture.summary();
    const std::vector<TFileGroup> classes = testClasses();
    // Every row with files: the groups, and the extension rows below them, each with the
    // start of the keys of its files.
    std::vector<std::pair<TFileTypeRow, std::string>> rows;
    for (const TFileTypeRow& group : all->types.groups) {
        if (group.count.files == 0) {
            continue;
        }
        const std::string groupKey = group.kind == TFileTypeKind::noExtension ? group.name : group.name + "/";
        rows.emplace_back(group, groupKey);
        for (const TFileTypeRow& row : group.extensions) {
            rows.emplace_back(row, groupKey + row.name);
        }
    }
    ASSERT_GE(rows.size(), 12u);
    const std::vector<DiskFile> files =
        filesOnDisk(fixture.tree.root(), [](const DiskFile&) { return true; });
    for (const auto& [row, key] : rows) {
        // The view's other terms stay; its masks give way to the row's.
        const std::string text = filterWithMasks("*.weird;size<1000kb", fileTypeMasks(row, classes));
        EXPECT_TRUE(text.ends_with(";size<1000kb")) << text;
        fixture.filter(text);
        const auto shown = fixture.summary();
        // What the filtered view shows: the row's files that take room on the disk.
        TFileTypeCount expected;
        for (const DiskFile& file : files) {
            const std::string fileKey = rowKeyOf(file.name, classes);
            if (file.diskSize > 0 && (fileKey == key || (key.ends_with('/') && fileKey.starts_with(key)))) {
                expected.add(file.size, file.diskSize);
            }
        }
        EXPECT_GT(expected.files, 0) << key;
        EXPECT_EQ(shown->types.total, expected) << row.name << ": " << text;
    }
}

TEST(FocusSummary, FilterToTheseReplacesOnlyTheNameMasks) {
    const struct {
        const char* filter;
        std::vector<std::string> masks;
        const char* result;
    } cases[] = {
        {"", {"*.jpg"}, "*.jpg"},
        {"*.x; >1mb ;\\tmp;|\\cache*;:tag:red;|*.y;m<2weeks",
         {"*.a", "|*.b"},
         "*.a;|*.b;>1mb;\\tmp;|\\cache*;:tag:red;m<2weeks"},
        {"*.x;;", {}, ""},
        {":attr:h", {"|*.?*"}, "|*.?*;:attr:h"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(filterWithMasks(entry.filter, entry.masks), entry.result) << entry.filter;
    }
    // An extension of no class gives way to the class extensions that end with it.
    std::vector<TFileGroup> classes = {{"Archives", "tar.foo;zip", 0}};
    TFileTypeRow other{TFileTypeKind::extension, "foo", -1, {}, {}};
    EXPECT_EQ(fileTypeMasks(other, classes), (std::vector<std::string>{"*.foo", "|*.tar.foo"}));
    TFileTypeRow none{TFileTypeKind::noExtension, "no extension", -1, {}, {}};
    EXPECT_EQ(fileTypeMasks(none, classes), (std::vector<std::string>{"|*.?*"}));
}

TEST(FocusSummary, ASlicedWalkGoesOnOverWhatIsLeftAfterTheTreeChanged) {
    SummaryFixture fixture;
    makeTypesTree(fixture.tree);
    fixture.open();
    std::unique_ptr<TFocusSummaryWalk> walk;
    {
        const TReadGuard read(fixture.cache);
        walk = std::make_unique<TFocusSummaryWalk>(*fixture.view->root(), testClasses());
        ASSERT_FALSE(walk->step(1)); // the largest child only
    }
    // Between two slices the watch takes a folder away and adds a file elsewhere.
    std::filesystem::remove_all(fixture.tree.path("notes"));
    fixture.tree.makeFile("data/late.csv", 777);
    // The new file with its size: the watch may see a file before its data.
    ASSERT_TRUE(pollUntil([&] {
        const TReadGuard read(fixture.cache);
        const auto* late = voluscope::testing::nodeAtPath(fixture.view->root(), "data/late.csv");
        return voluscope::testing::nodeAtPath(fixture.view->root(), "notes") == nullptr && late &&
               late->getSize() == 777;
    }));
    TFocusSummary summary;
    {
        const TReadGuard read(fixture.cache);
        walk->resume(true);
        while (!walk->step(2)) {
        }
        summary = walk->result();
    }
    // Both changes lie in folders the walk had not reached: the count is that of the disk now.
    const std::vector<DiskFile> files =
        filesOnDisk(fixture.tree.root(), [](const DiskFile&) { return true; });
    EXPECT_EQ(tableCounts(summary.types), independentCounts(files, testClasses()));
}

} // namespace
