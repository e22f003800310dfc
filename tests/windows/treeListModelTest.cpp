// The tree list's item model over a real view core on a real temporary tree, checked by Qt's
// model tester through a scan and a burst of watched changes (creations, renames, deletions,
// size changes, a filter applied and removed): every fetched level ends equal to the
// treemap's children, in the list's sort order, and the model never resets; also for a
// folder of thousands of files.
#include "windows/treeListItemModel.h"

#include "cache/dataCache.h"
#include "support/polling.h"
#include "support/recordingViewHost.h"
#include "support/tempMount.h"
#include "support/tempTree.h"
#include "support/treeMapPaths.h"
#include "treemap/treeMapNode.h"
#include "util/treeLock.h"
#include "view/viewCore.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace voluscope;
using voluscope::testing::RecordingViewHost;
using voluscope::testing::TempTree;

namespace {

class TreeListModelTest : public ::testing::Test {
protected:
    TempTree tree;
    TDataCache cache;
    RecordingViewHost host;
    std::unique_ptr<TViewCore> view;
    std::unique_ptr<TTreeListItemModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<QSignalSpy> resets;

    void makeTree() {
        for (int folder = 0; folder < 6; ++folder) {
            const std::string name = "folder" + std::to_string(folder);
            for (int file = 0; file < 20; ++file) {
                tree.makeFile(name + "/f" + std::to_string(file) + ".bin", 1000 * (file + 1) * (folder + 1));
            }
            tree.makeFile(name + "/inner/deep/leaf.txt", 5000 + folder);
        }
        tree.makeFile("top.dat", 123456);
    }

    void open() { openOn(tree.root()); }

    void openOn(const std::string& root) {
        view = std::make_unique<TViewCore>(root, "", "", cache, host);
        view->resizeBuffer(400, 300);
        model = std::make_unique<TTreeListItemModel>(*view);
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The tester would fetch inside its own handler of an insertion, which nests a second
        // insertion in the first; the test fetches between ticks instead, as a tree view does.
        tester->setUseFetchMore(false);
        resets = std::make_unique<QSignalSpy>(model.get(), &QAbstractItemModel::modelReset);
        ASSERT_TRUE(view->startSurveying());
    }

    // One repaint tick's work of the list: follow the treemap, then fetch every folder that
    // can be fetched (as expanding everything would).
    void tick() {
        model->list().sync();
        fetchAll(QModelIndex());
    }

    void fetchAll(const QModelIndex& parent) {
        if (model->canFetchMore(parent)) {
            model->fetchMore(parent);
        }
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex child = model->index(row, 0, parent);
            if (model->hasChildren(child)) {
                fetchAll(child);
            }
        }
    }

    // Why the list differs from the treemap, or "" when every fetched level holds the treemap's
    // listed children with their names and sizes, in descending disk-size order.
    std::string difference() {
        const TReadGuard read(cache);
        const TTreeListLevel& top = model->list().top();
        if (top.owner != view->focus()) {
            return "the top is not the focus";
        }
        return levelDifference(top, view->focus(), "");
    }

    static std::string levelDifference(const TTreeListLevel& level, const TTreeMapNode* owner,
                                       const std::string& path) {
        std::map<std::string, int64_t> expected;
        owner->forEachChild([&](const TTreeMapNode* child) {
            if (!child->getNode()->isPseudo() || child->getDiskSize() != 0) {
                expected[std::string(child->getName())] = child->getDiskSize();
            }
        });
        std::map<std::string, int64_t> listed;
        for (size_t r = 0; r < level.rows.size(); ++r) {
            const TTreeListRow& row = level.rows[r];
            listed[row.name] = row.diskSize;
            if (r > 0 && level.rows[r - 1].diskSize < row.diskSize) {
                return path + ": out of order at " + row.name;
            }
        }
        if (expected != listed) {
            return path + ": rows differ from the treemap's children";
        }
        if (level.ownerDiskSize != owner->getDiskSize()) {
            return path + ": the share's total is stale";
        }
        for (const TTreeListRow& row : level.rows) {
            if (!row.children) {
                continue;
            }
            const TTreeMapNode* node = nullptr;
            owner->forEachChild([&](const TTreeMapNode* child) {
                if (child == row.node && child->getNode() == row.element) {
                    node = child;
                }
            });
            if (!node) {
                return path + "/" + row.name + ": a fetched row is not a live child";
            }
            if (std::string inner = levelDifference(*row.children, node, path + "/" + row.name);
                !inner.empty()) {
                return inner;
            }
        }
        return "";
    }

    // Ticks until the list equals the treemap (the watch and the filter work meanwhile).
    void tickUntilEqual() {
        std::string why;
        const bool equal = voluscope::testing::pollUntil([&] {
            tick();
            why = difference();
            return why.empty();
        });
        EXPECT_TRUE(equal) << why;
    }

    // The sample tree scanned to its end, with the list in step.
    void openScanned() {
        makeTree();
        open();
        ASSERT_TRUE(host.waitUntil([&] { return !view->isMasterScanning(); }));
        tickUntilEqual();
    }

    // The child of the view's root named `name`, or null.
    TTreeMapNode* topNode(const std::string& name) {
        TTreeMapNode* found = nullptr;
        const TReadGuard read(cache);
        view->root()->forEachChild([&](TTreeMapNode* child) {
            if (child->getName() == name) {
                found = child;
            }
        });
        return found;
    }

    int fetchedLevels(const TTreeListLevel& level) {
        int count = 1;
        for (const TTreeListRow& row : level.rows) {
            if (row.children) {
                count += fetchedLevels(*row.children);
            }
        }
        return count;
    }
};

TEST_F(TreeListModelTest, FollowsScanWatchAndFilterWithoutReset) {
    makeTree();
    open();
    // Through the scan: the list follows tick by tick.
    ASSERT_TRUE(voluscope::testing::pollUntil([&] {
        tick();
        return !view->isMasterScanning();
    }));
    tickUntilEqual();
    EXPECT_GE(fetchedLevels(model->list().top()), 1 + 6 + 6 * 2) << "every folder was fetched";
    EXPECT_EQ(model->rowCount(), 7);

    // A burst of watched changes.
    namespace fs = std::filesystem;
    tree.makeFile("folder0/new1.bin", 777777);
    tree.makeFile("folder1/inner/new2.bin", 4242);
    tree.makeFile("fresh/a/b.txt", 90000);
    fs::rename(tree.path("folder2/f3.bin"), tree.path("folder2/renamed.bin"));
    fs::rename(tree.path("folder3"), tree.path("folder3-renamed"));
    fs::remove(tree.path("folder4/f0.bin"));
    fs::remove_all(tree.path("folder5/inner"));
    std::ofstream(tree.path("folder1/f1.bin"), std::ios::app) << std::string(500000, 'y');
    std::ofstream(tree.path("top.dat"), std::ios::trunc) << "small";
    // The list ticks while the watch brings the changes in, until the map shows them all.
    const auto shows = [&](const std::string& path) {
        const TReadGuard read(cache);
        return voluscope::testing::nodeAtPath(view->root(), path) != nullptr;
    };
    const auto sizeOf = [&](const std::string& path) {
        const TReadGuard read(cache);
        const TTreeMapNode* node = voluscope::testing::nodeAtPath(view->root(), path);
        return node ? node->getSize() : -1;
    };
    ASSERT_TRUE(voluscope::testing::pollUntil([&] {
        tick();
        return shows("folder0/new1.bin") && shows("folder1/inner/new2.bin") && shows("fresh/a/b.txt") &&
               shows("folder2/renamed.bin") && !shows("folder2/f3.bin") && shows("folder3-renamed/f1.bin") &&
               !shows("folder3") && !shows("folder4/f0.bin") && !shows("folder5/inner") &&
               sizeOf("folder1/f1.bin") == 504000 && sizeOf("top.dat") == 5;
    }));
    tickUntilEqual();

    // A filter applied: rows go; removed: they come back.
    view->setFilterText("*.bin");
    ASSERT_TRUE(view->applyFilterBox());
    ASSERT_TRUE(voluscope::testing::pollUntil([&] {
        tick();
        return !view->isFiltering();
    }));
    tickUntilEqual();
    {
        const TTreeListLevel& top = model->list().top();
        for (const TTreeListRow& row : top.rows) {
            EXPECT_NE(row.name, "top.dat") << "filtered out";
        }
    }
    view->setFilterText("");
    ASSERT_TRUE(view->applyFilterBox());
    ASSERT_TRUE(voluscope::testing::pollUntil([&] {
        tick();
        return !view->isFiltering();
    }));
    tickUntilEqual();
    EXPECT_EQ(resets->count(), 0);
}

TEST_F(TreeListModelTest, TopFollowsFocusAndSortKeepsUnderChanges) {
    ASSERT_NO_FATAL_FAILURE(openScanned());

    // Zoom in: the top becomes the folder's children.
    TTreeMapNode* folder = topNode("folder1");
    ASSERT_NE(folder, nullptr);
    view->setFocus(folder, true);
    tick();
    EXPECT_EQ(model->list().top().owner, folder);
    EXPECT_EQ(model->rowCount(), 21);
    tickUntilEqual();

    // By name, ascending; a new file lands in its place and the order holds.
    model->sort(static_cast<int>(TTreeListColumn::name), Qt::AscendingOrder);
    const auto names = [&] {
        std::vector<std::string> out;
        for (const TTreeListRow& row : model->list().top().rows) {
            out.push_back(row.name);
        }
        return out;
    };
    std::vector<std::string> sorted = names();
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
    tree.makeFile("folder1/aaa.bin", 10);
    ASSERT_TRUE(voluscope::testing::pollUntil([&] {
        tick();
        return model->rowCount() == 22;
    }));
    sorted = names();
    EXPECT_EQ(sorted.front(), "aaa.bin");
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));

    // Back out: the root's children again.
    view->goParent();
    tick();
    EXPECT_EQ(model->rowCount(), 7);
    EXPECT_EQ(resets->count(), 0);
}

TEST_F(TreeListModelTest, FreeSpaceIsARowMarkedAsSuchWhileTheMapShowsIt) {
    const voluscope::testing::TempMount drive;
    if (!drive.mounted()) {
        GTEST_SKIP() << "no right to mount a file system of the test's own";
    }
    std::ofstream(drive.path() + "/data.bin") << std::string(100000, 'x');
    openOn(drive.path());
    ASSERT_TRUE(host.waitUntil([&] { return !view->isMasterScanning(); }));
    const auto freeRow = [&]() -> int {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->rowAt(model->index(row, 0))->kind == TTreeListKind::freeSpace) {
                return row;
            }
        }
        return -1;
    };
    view->setShowFreeSpace(false);
    tickUntilEqual();
    EXPECT_EQ(freeRow(), -1);

    view->setShowFreeSpace(true);
    tickUntilEqual();
    const int row = freeRow();
    ASSERT_GE(row, 0);
    const QModelIndex name = model->index(row, static_cast<int>(TTreeListColumn::name));
    EXPECT_TRUE(model->data(name, TTreeListItemModel::kPseudoRole).toBool());
    EXPECT_TRUE(model->data(name, Qt::FontRole).value<QFont>().italic());
    EXPECT_EQ(model->data(name, Qt::ToolTipRole).toString(), "Free space of the drive (not a file)");
    EXPECT_FALSE(model->data(model->index(row, static_cast<int>(TTreeListColumn::files))).isValid())
        << "a pseudo element counts no files";
    EXPECT_FALSE(model->hasChildren(name));

    view->setShowFreeSpace(false);
    tickUntilEqual();
    EXPECT_EQ(freeRow(), -1);
    EXPECT_EQ(resets->count(), 0);
}

TEST_F(TreeListModelTest, AnotherStyleRepaintsTheSwatches) {
    ASSERT_NO_FATAL_FAILURE(openScanned());
    int topFile = -1;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->rowAt(model->index(row, 0))->name == "top.dat") {
            topFile = row;
        }
    }
    ASSERT_GE(topFile, 0);
    // No element changes; only the colours do, and the list must say so for its view to
    // paint the swatches again.
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    view->setFileClassesStyle(!view->usesFileClassesStyle());
    model->list().sync();
    const bool told = std::any_of(changed.begin(), changed.end(), [&](const QList<QVariant>& signal) {
        const auto first = signal[0].value<QModelIndex>();
        const auto last = signal[1].value<QModelIndex>();
        return !first.parent().isValid() && first.row() <= topFile && topFile <= last.row() &&
               first.column() == 0;
    });
    EXPECT_TRUE(told) << changed.count() << " dataChanged signals, none for the top file's swatch";
}

TEST_F(TreeListModelTest, ALargeLevelIsBroughtInStepASliceAtATime) {
    ASSERT_NO_FATAL_FAILURE(openScanned());
    TTreeMapNode* folder = topNode("folder1");
    ASSERT_NE(folder, nullptr);
    view->setFocus(folder, true);
    tick();
    ASSERT_EQ(model->rowCount(), 21);

    // A level of ten rows or more is "large" here, and one sync looks at four children.
    model->list().setLargeLevel(10, 4);
    // Forty new files whose sizes fall between the old ones, five old ones gone.
    for (int file = 0; file < 40; ++file) {
        tree.makeFile("folder1/new" + std::to_string(file) + ".bin", 1500 * (file + 1));
    }
    for (int file = 0; file < 5; ++file) {
        std::filesystem::remove(tree.path("folder1/f" + std::to_string(file) + ".bin"));
    }
    // Every change in the treemap (the watch may see a file before its data).
    constexpr int64_t kOldFiles = 2000 * (20 * 21 / 2 - 5 * 6 / 2) + 5001;
    constexpr int64_t kNewFiles = 1500 * (40 * 41 / 2);
    ASSERT_TRUE(voluscope::testing::pollUntil([&] {
        const TReadGuard read(cache);
        return folder->childCount() == 56 && folder->getSize() == kOldFiles + kNewFiles;
    }));
    // Each sync sees a slice: rows come a few at a time, the model valid all along (the
    // tester checks every step), until the level equals the treemap.
    std::vector<int> counts;
    std::string why = "not synced";
    for (int sync = 0; sync < 100 && !why.empty(); ++sync) {
        model->list().sync();
        counts.push_back(model->rowCount());
        why = difference();
    }
    EXPECT_EQ(why, "");
    EXPECT_EQ(model->rowCount(), 56);
    ASSERT_GE(counts.size(), 56u / 4) << "a slice of four children per sync";
    EXPECT_LE(counts.front(), 21 + 4) << "the first sync showed no more than its slice";
    EXPECT_EQ(resets->count(), 0);

    // In step and nothing changes: a sync does nothing.
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    EXPECT_FALSE(model->list().sync());
    EXPECT_EQ(changed.count() + inserted.count(), 0);
}

TEST_F(TreeListModelTest, ALargeRowCountsItsFilesOverSeveralSyncs) {
    ASSERT_NO_FATAL_FAILURE(openScanned());
    // Rows of ten children or more count them a slice at a time; one child per sync here.
    model->list().setLargeLevel(10, 1);
    model->list().setSliceBudget(0, 0); // every sync does the least it can: one step of each kind
    const auto filesOf = [&](const std::string& name) {
        for (int row = 0; row < model->rowCount(); ++row) {
            const TTreeListRow* found = model->rowAt(model->index(row, 0));
            if (found->name == name) {
                return found->files;
            }
        }
        return -1;
    };
    ASSERT_EQ(filesOf("folder2"), 20);
    for (int file = 0; file < 6; ++file) {
        tree.makeFile("folder2/more" + std::to_string(file) + ".bin", 100);
    }
    TTreeMapNode* folder = topNode("folder2");
    ASSERT_TRUE(voluscope::testing::pollUntil([&] {
        const TReadGuard read(cache);
        return folder->childCount() == 27;
    }));
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    std::vector<int> seen;
    ASSERT_TRUE(voluscope::testing::pollUntil([&] {
        tick();
        seen.push_back(filesOf("folder2"));
        return filesOf("folder2") == 26 && difference().empty();
    }));
    EXPECT_GE(seen.size(), 2u) << "the count took more than one sync";
    EXPECT_GT(changed.count(), 0) << "the new count was told";
    EXPECT_EQ(resets->count(), 0);
}

} // namespace

TEST_F(TreeListModelTest, AFolderOfThousandsOfFilesKeepsItsRowsThroughChangesAndSorts) {
    // More rows than the store keeps in its first block: the rest live in chunks; a folder
    // among the files has children, the files none.
    for (int file = 0; file < 3000; ++file) {
        tree.makeFile("many/file" + std::to_string(file) + ".bin", 100 * (file % 50));
    }
    tree.makeFile("many/sub/inner.txt", 777);
    open();
    ASSERT_TRUE(host.waitUntil([&] { return !view->isMasterScanning(); }));
    tickUntilEqual();
    const auto manyIndex = [&] {
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (model->rowAt(index)->name == "many") {
                return index;
            }
        }
        return QModelIndex();
    };
    ASSERT_EQ(model->rowCount(manyIndex()), 3001);
    const auto childrenByName = [&] {
        std::map<std::string, bool> hasChildren;
        const QModelIndex many = manyIndex();
        for (int row = 0; row < model->rowCount(many); ++row) {
            const QModelIndex index = model->index(row, 0, many);
            hasChildren[model->rowAt(index)->name] = model->hasChildren(index);
        }
        return hasChildren;
    };
    std::map<std::string, bool> seen = childrenByName();
    EXPECT_TRUE(seen["sub"]);
    EXPECT_FALSE(seen["file2999.bin"]);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const auto& entry) { return entry.second; }), 1);

    // Files go and come (slots are given back and taken again), and one grows past the rest.
    for (int file = 0; file < 3000; file += 6) {
        std::filesystem::remove(tree.path("many/file" + std::to_string(file) + ".bin"));
    }
    for (int file = 0; file < 400; ++file) {
        tree.makeFile("many/late" + std::to_string(file) + ".bin", 70 * file);
    }
    tree.makeFile("many/file1.bin", 9000000);
    // 901 watched changes, each applied and listed: minutes under a sanitizer on a busy machine.
    ASSERT_TRUE(voluscope::testing::pollUntil(
        [&] {
            tick();
            return model->rowCount(manyIndex()) == 3001 - 500 + 400;
        },
        std::chrono::minutes(3)));
    tickUntilEqual();
    EXPECT_EQ(model->rowAt(model->index(0, 0, manyIndex()))->name, "file1.bin");

    // Sorted by name and back: the same rows, each in its place.
    model->sort(static_cast<int>(TTreeListColumn::name), Qt::AscendingOrder);
    std::vector<std::string> names;
    for (int row = 0; row < model->rowCount(manyIndex()); ++row) {
        names.push_back(model->rowAt(model->index(row, 0, manyIndex()))->name);
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    model->sort(static_cast<int>(TTreeListColumn::diskSize), Qt::DescendingOrder);
    EXPECT_EQ(difference(), "");
    seen = childrenByName();
    EXPECT_TRUE(seen["sub"]);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const auto& entry) { return entry.second; }), 1);
    EXPECT_EQ(resets->count(), 0);
}
