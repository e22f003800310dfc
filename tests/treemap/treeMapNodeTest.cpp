// Treemap nodes: creation from elements, sizes and display order, release and pools,
// the drive's free and unknown space, sibling order for the export.
#include "model/freeSpaceNode.h"
#include "model/unknownSpaceNode.h"
#include "treeMapFixture.h"
#include "treemap/driveTreeMapNode.h"
#include "treemap/fileTreeMapNode.h"
#include "treemap/folderTreeMapNode.h"
#include "util/sanitizerMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

using namespace voluscope;
using voluscope::testing::RecordingProxy;
using voluscope::testing::TreeMapFixture;

namespace {

// Drives treemap nodes through their own calls and compares the outcome with a plain model: a
// vector of node pointers, a running total, or the same tree built another way. Elements are made
// first, then their treemap nodes through the factory, which lists a new node under the given
// parent and carries its size up to the root; with a null parent the node is in no list. In the
// removal tests the view's references are redirected first and the node is released after that.
// Random tests use fixed seeds, so a failing round can be repeated.
std::vector<TTreeMapNode*> childrenOf(const TTreeMapNode* node) {
    return node->childrenSnapshot();
}

// A list equals its own stably sorted copy exactly when no node stands before a larger one. Ties
// are not judged by that: two files of size 5 pass in either order, so tests that care about ties
// need a separate model.
std::vector<TTreeMapNode*> stableDescending(std::vector<TTreeMapNode*> nodes) {
    std::stable_sort(nodes.begin(), nodes.end(), [](const TTreeMapNode* a, const TTreeMapNode* b) {
        return a->getDiskSize() > b->getDiskSize();
    });
    return nodes;
}

} // namespace

TEST(TreeMapNode, MirrorsElementSizesAndSumsContainers) {
    TreeMapFixture fixture("/r");
    TTreeMapNode* folder = fixture.addFolder(fixture.root, "f");
    TTreeMapNode* file = fixture.addFile(folder, "a", 4096, 1000);
    // Both kinds of size are summed on their own: the root gets 1000 + 5000 = 6000 bytes of size
    // and 4096 + 8192 = 12288 of disk size.
    fixture.addFile(fixture.root, "b", 8192, 5000);
    EXPECT_EQ(file->getSize(), 1000);
    EXPECT_EQ(folder->getDiskSize(), 4096);
    EXPECT_EQ(fixture.root->getSize(), 6000);
    EXPECT_EQ(fixture.root->getDiskSize(), 12288);
    EXPECT_EQ(TTreeMapNode::of(file->getNode(), &fixture.view), file);
    EXPECT_EQ(file->getPath(), "/r/f/a");
    EXPECT_EQ(file->getParentPath(), "/r/f");

    // The change has to climb two levels. The file goes from 4096 to 12288 on disk, the folder
    // with it, and the root to 12288 + 8192 = 20480. The folder now beats the 8192 of "b", so the
    // root's list must be re-sorted although only a grandchild was touched.
    fixture.resize(file, 3000, 12288);
    EXPECT_EQ(fixture.root->getDiskSize(), 20480);
    EXPECT_EQ(fixture.root->childAt(0), folder) << "re-sorted: the folder is now the larger";
}

// Disk sizes run only from 0 to 19 for as many as 1200 files, so ties are common and the order
// among equal sizes is tested as well.
TEST(TreeMapNode, SortedListsStayStableDescendingUnderRandomChanges) {
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        TreeMapFixture fixture;
        std::vector<TTreeMapNode*> files;
        const int count = 1 + static_cast<int>(random() % 1200); // several blocks for the larger lists
        for (int i = 0; i < count; ++i) {
            files.push_back(fixture.addFile(fixture.root, "f", static_cast<int64_t>(random() % 20)));
            ASSERT_EQ(childrenOf(fixture.root), stableDescending(childrenOf(fixture.root)));
        }
        for (int change = 0; change < 300; ++change) {
            TTreeMapNode* file = files[random() % files.size()];
            const auto before = childrenOf(fixture.root);
            const int64_t newSize = static_cast<int64_t>(random() % 20);
            fixture.resize(file, newSize, newSize);
            // The same result as moving the one changed child by neighbour swaps.
            auto expected = before;
            expected.erase(std::find(expected.begin(), expected.end(), file));
            // The index is taken from the list before the erase. In the shortened model the same
            // index is the gap the file left, so it points at the old successor, or at the end if
            // the file was last.
            const auto oldIndex = std::find(before.begin(), before.end(), file) - before.begin();
            // Front while strictly larger than the predecessor, else back while the
            // successor is strictly larger.
            auto position = expected.begin() + oldIndex;
            // Strict comparisons make the file stop at an equal neighbour. With sizes 9, 5, 5, 3,
            // changing the 3 to 5 leaves that file in last place, while changing the 9 to 4
            // carries it back past both 5s to stand before the 3.
            while (position != expected.begin() && (*(position - 1))->getDiskSize() < newSize) {
                --position;
            }
            if (position == expected.begin() + oldIndex) {
                while (position != expected.end() && (*position)->getDiskSize() > newSize) {
                    ++position;
                }
            }
            expected.insert(position, file);
            ASSERT_EQ(childrenOf(fixture.root), expected) << "round " << round << " change " << change;
            ASSERT_EQ(childrenOf(fixture.root), stableDescending(childrenOf(fixture.root)));
        }
    }
}

TEST(TreeMapNode, RemovalsInRandomOrderAcrossBlocksKeepTheOrderAndTheTotals) {
    // Enough children for several blocks; removals empty whole blocks, after which every
    // later node must still find its own block.
    std::mt19937 random(11);
    TreeMapFixture fixture;
    std::vector<TTreeMapNode*> files;
    for (int i = 0; i < 2000; ++i) {
        files.push_back(fixture.addFile(fixture.root, "f", static_cast<int64_t>(1 + random() % 50)));
    }
    std::shuffle(files.begin(), files.end(), random);
    auto expected = childrenOf(fixture.root);
    int64_t total = fixture.root->getDiskSize();
    // The bound spares the last three shuffled files, so 1997 of the 2000 are released here and
    // the root still has children when the fixture's destructor releases it.
    for (size_t i = 0; i + 3 < files.size(); ++i) {
        TTreeMapNode* file = files[i];
        // The size has to be read before the release, because a released node may only be asked
        // whether it is released.
        total -= file->getDiskSize();
        expected.erase(std::find(expected.begin(), expected.end(), file));
        fixture.view.redirectReferences(file);
        file->release();
        ASSERT_EQ(childrenOf(fixture.root), expected) << "after " << i + 1 << " removals";
        ASSERT_EQ(fixture.root->getDiskSize(), total);
    }
}

// Children added at once end as they would one by one: the same order (equal sizes in the
// order they came), the same sums here and above, the same sorted mark; across blocks,
// onto lists that were sorted or not, with sorting wanted or not.
TEST(TreeMapNode, ChildrenAddedAtOnceEndAsAddedOneByOne) {
    struct Case {
        const char* name;
        int before;    // children already listed
        int added;     // children added together
        bool unsorted; // the list was left unsorted before
        bool sortWanted;
        int sizes; // disk sizes are 0 .. sizes-1 (few values: many equal)
    };
    // The cases also differ in whether the folder overtakes the 1000-byte file. In the first, 1500
    // children averaging about 3 bytes bring roughly 4500 at once and the folder moves to the
    // front. With sizes = 1 the only possible size is 0, so the folder's sum stays 0 and the big
    // file stays first.
    const Case cases[] = {
        {"into an empty list", 0, 1500, false, true, 7},   {"into a sorted list", 700, 900, false, true, 5},
        {"into an unsorted list", 300, 40, true, true, 4}, {"without sorting", 600, 800, false, false, 9},
        {"only empty children", 50, 600, false, true, 1},
    };
    for (const Case& c : cases) {
        std::mt19937 random(3);
        // Drawn once for both builds, so child i has the same size in each. Drawing inside the
        // lambda would continue the random sequence and give the second build other sizes.
        std::vector<int64_t> sizes;
        for (int i = 0; i < c.before + c.added; ++i) {
            sizes.push_back(static_cast<int64_t>(random() % static_cast<unsigned>(c.sizes)));
        }
        // Holds names and numbers instead of node pointers, because the fixture of a build, and
        // its nodes with it, is gone once the lambda returns.
        struct Built {
            std::vector<std::string> order;
            int64_t folderDisk = 0;
            int64_t rootDisk = 0;
            bool sorted = false;
            std::string rootFirst; // the folder passes the big file once its sum does
        };
        // Both ways create the same elements in the same order and differ only in when the nodes
        // enter the folder. EXPECT is used inside because GoogleTest's ASSERT macros work only in
        // functions that return void.
        const auto build = [&](bool atOnce) {
            TreeMapFixture fixture;
            // The setting is assigned twice: here for listing the old children, and again below
            // for the new ones. So "without sorting" starts from a sorted list of 600 and then
            // adds 800 with sorting off.
            fixture.settings.useSorting = !c.unsorted;
            TTreeMapNode* big = fixture.addFile(fixture.root, "big", 1000);
            TTreeMapNode* folder = fixture.addFolder(fixture.root, "folder");
            for (int i = 0; i < c.before; ++i) {
                fixture.addFile(folder, std::string("old").append(std::to_string(i)),
                                sizes[static_cast<size_t>(i)]);
            }
            fixture.settings.useSorting = c.sortWanted;
            std::vector<TTreeMapNode*> created;
            for (int i = c.before; i < c.before + c.added; ++i) {
                TFileNode::Info info;
                info.size = info.diskSize = sizes[static_cast<size_t>(i)];
                TFileNode* element = TFileNode::create(&fixture.proxy, folder->getNode(),
                                                       std::string("new").append(std::to_string(i)), info);
                // One by one, creation itself lists the node under the folder. At once, the node
                // starts with no parent and addChildren has to set it, which the getParent check
                // below confirms.
                created.push_back(element->createTreeMapNode(fixture.factory, atOnce ? nullptr : folder));
            }
            if (atOnce) {
                folder->addChildren(created, c.sortWanted);
            }
            Built built;
            for (TTreeMapNode* child : childrenOf(folder)) {
                built.order.emplace_back(child->getName());
                EXPECT_EQ(child->getParent(), folder);
            }
            built.folderDisk = folder->getDiskSize();
            built.rootDisk = fixture.root->getDiskSize();
            built.sorted = folder->isSorted();
            built.rootFirst = childrenOf(fixture.root).front() == big ? "big" : "folder";
            return built;
        };
        const Built oneByOne = build(false);
        const Built atOnce = build(true);
        EXPECT_EQ(atOnce.order, oneByOne.order) << c.name;
        EXPECT_EQ(atOnce.folderDisk, oneByOne.folderDisk) << c.name;
        EXPECT_EQ(atOnce.rootDisk, oneByOne.rootDisk) << c.name;
        EXPECT_EQ(atOnce.sorted, oneByOne.sorted) << c.name;
        EXPECT_EQ(atOnce.rootFirst, oneByOne.rootFirst) << c.name;
    }
}

// The blocked list against a plain vector: inserts at random places (splitting blocks in
// the middle and at the end), moves and removals (emptying blocks, whose ids come back),
// with every node's index found from its block after each step.
TEST(TreeMapNode, ChildListKeepsOrderAndIndicesThroughSplitsAndEmptiedBlocks) {
    TreeMapFixture fixture;
    TTreeMapNode* folder = fixture.addFolder(fixture.root, "folder");
    // Works as a queue: next is the first entry not yet used, and removed nodes are put at the end
    // again. One node can therefore appear in it several times.
    std::vector<TTreeMapNode*> pool;
    for (int i = 0; i < 3000; ++i) {
        TFileNode::Info info;
        TFileNode* element = TFileNode::create(&fixture.proxy, folder->getNode(),
                                               std::string("f").append(std::to_string(i)), info);
        pool.push_back(element->createTreeMapNode(fixture.factory, nullptr)); // in no list
    }
    std::mt19937 random(5);
    TChildList list;
    std::vector<TTreeMapNode*> model;
    // The whole order is compared, while index lookups are sampled in steps of 1 to 7. A failed
    // ASSERT leaves only this lambda, so the test itself goes on after a mismatch.
    const auto check = [&](const char* step) {
        ASSERT_EQ(list.size(), static_cast<int32_t>(model.size())) << step;
        ASSERT_EQ(list.snapshot(), model) << step;
        for (size_t i = 0; i < model.size(); i += 1 + random() % 7) {
            ASSERT_EQ(list.indexOf(model[i]), static_cast<int32_t>(i)) << step;
            ASSERT_EQ(list.at(static_cast<int32_t>(i)), model[i]) << step;
        }
    };
    size_t next = 0;
    // Round one lists 2500 nodes and the shrink leaves 1600, so the next two rounds add 900 each.
    // Past its first 3000 entries the pool yields nodes removed earlier, which must work again
    // after leaving their old block.
    for (int round = 0; round < 3; ++round) {
        // Grow: appends, then moves of the last entry to a random place (a sorted insert).
        while (next < pool.size() && model.size() < 2500) {
            list.append(pool[next]);
            model.push_back(pool[next++]);
            // Drawn after the push, so the target can be the last index itself, a move that
            // changes nothing. With five entries and a target of 2, entry 4 lands at 2 and the old
            // entries 2 and 3 shift to 3 and 4; the pop and insert do the same to the model.
            const auto to = static_cast<int32_t>(random() % model.size());
            list.move(static_cast<int32_t>(model.size()) - 1, to);
            TTreeMapNode* moved = model.back();
            model.pop_back();
            model.insert(model.begin() + to, moved);
        }
        check("grown");
        // Shrink: removals at random places, a run from the front empties whole blocks.
        for (int i = 0; i < 900 && !model.empty(); ++i) {
            const auto at = static_cast<int32_t>(i < 600 ? 0 : random() % model.size());
            list.removeAt(at);
            pool.push_back(model[static_cast<size_t>(at)]); // may be listed again later
            model.erase(model.begin() + at);
        }
        check("shrunk");
    }
    // The list is emptied before the nodes are released, so it does not end up holding released
    // ones.
    while (!model.empty()) {
        list.removeAt(0);
        model.erase(model.begin());
    }
    // These nodes have no parent, so releasing the fixture's root would not reach them. The
    // isReleased check is needed because a node removed from the list is in the pool more than
    // once.
    for (TTreeMapNode* node : pool) {
        if (!node->isReleased()) {
            node->release();
        }
    }
}

TEST(TreeMapNode, ArrivalOrderWithoutSortingAndAFullSortWhenSwitchedOn) {
    TreeMapFixture fixture;
    fixture.settings.useSorting = false;
    TTreeMapNode* small = fixture.addFile(fixture.root, "small", 1);
    TTreeMapNode* large = fixture.addFile(fixture.root, "large", 9);
    TTreeMapNode* middle = fixture.addFile(fixture.root, "middle", 5);
    EXPECT_EQ(childrenOf(fixture.root), (std::vector<TTreeMapNode*>{small, large, middle}));
    EXPECT_FALSE(fixture.root->isSorted());

    // The sort is asked for by the default sortWanted argument of resize, while
    // settings.useSorting is still false. The sizes 2, 9, 5 become 9, 5, 2 and the list counts as
    // sorted again.
    fixture.resize(small, 2, 2); // sorting switched on: the next change re-sorts the list
    EXPECT_EQ(childrenOf(fixture.root), (std::vector<TTreeMapNode*>{large, middle, small}));
    EXPECT_TRUE(fixture.root->isSorted());
}

TEST(TreeMapNode, ARemovalMarksTheAncestorsUnsorted) {
    TreeMapFixture fixture;
    TTreeMapNode* a = fixture.addFolder(fixture.root, "a");
    TTreeMapNode* b = fixture.addFolder(a, "b");
    TTreeMapNode* file = fixture.addFile(b, "x", 10);
    fixture.addFile(b, "y", 5);
    fixture.view.redirectReferences(file);
    // Taking an entry out of a descending list leaves it descending, so b keeps its mark. The sums
    // of a and the root drop from 15 to 5, which can put a folder in the wrong place among its
    // siblings, so the lists above are marked instead of being trusted.
    file->release();
    EXPECT_TRUE(b->isSorted()) << "the parent's own order is untouched";
    EXPECT_FALSE(a->isSorted());
    EXPECT_FALSE(fixture.root->isSorted());
    EXPECT_EQ(fixture.root->getDiskSize(), 5);
}

TEST(TreeMapNode, ReleaseReturnsSubtreesToThePoolsAndDetachesElements) {
    TreeMapFixture fixture;
    TTreeMapNode* folder = fixture.addFolder(fixture.root, "f");
    TTreeMapNode* file = fixture.addFile(folder, "a", 10);
    TFileSystemNode* fileElement = file->getNode();
    fixture.view.focus = file;
    fixture.view.selection = folder;
    const size_t pooledBefore = fixture.view.treeMapPools().of<TFileTreeMapNode>().pooledCount();
    // Has to run while both nodes are still live. The focus lies below the folder and the
    // selection is the folder itself, so the two outcomes checked next come from different cases.
    fixture.view.redirectReferences(folder);
    folder->release();
    EXPECT_EQ(fixture.view.focus, fixture.root) << "a focus below the released node moves to its parent";
    EXPECT_EQ(fixture.view.selection, nullptr);
    EXPECT_EQ(fixture.root->childCount(), 0);
    EXPECT_EQ(fixture.root->getDiskSize(), 0);
    EXPECT_TRUE(file->isReleased());
    EXPECT_EQ(fileElement->findTreeMapNode(&fixture.view), nullptr);
    // Pools are kept by node type: of the two released nodes only the file counts here.
    EXPECT_EQ(fixture.view.treeMapPools().of<TFileTreeMapNode>().pooledCount(), pooledBefore + 1);

    // The next file node reuses the released object, set up afresh (under AddressSanitizer
    // only once the object has left the pool's quarantine).
    TTreeMapNode* again = fixture.addFile(fixture.root, "b", 20);
    if (!kAddressSanitizer) {
        EXPECT_EQ(again, file);
    }
    EXPECT_FALSE(again->isReleased());
    EXPECT_EQ(again->getName(), "b");
    EXPECT_EQ(again->childCount(), 0);
    // Holds with and without AddressSanitizer, since one object leaves the pool whichever one is
    // handed out.
    EXPECT_EQ(fixture.view.treeMapPools().of<TFileTreeMapNode>().pooledCount(), pooledBefore);
}

TEST(TreeMapNode, NodesOfTwoViewsFindTheirOwnViewAcrossManySlabs) {
    // A node knows its view by the slab it lives in: with more files than one slab holds,
    // every element answers each view's own node, and every node its own view.
    TreeMapFixture fixture;
    voluscope::testing::FakeTreeMapView second;
    TViewTreeMapNodeFactory secondFactory(second, fixture.settings);
    TTreeMapNode* secondRoot = fixture.rootElement->createTreeMapNode(secondFactory, nullptr);
    // One element gets two treemap nodes here, one in each view. The sizes 0 to 5999 add up to
    // 17,997,000 in both roots.
    for (int i = 0; i < 6000; ++i) {
        TTreeMapNode* file = fixture.addFile(fixture.root, std::string("f").append(std::to_string(i)), i);
        file->getNode()->createTreeMapNode(secondFactory, secondRoot);
    }
    for (int32_t i = 0; i < fixture.rootElement->getChildCount(); ++i) {
        const TFileSystemNode* element = fixture.rootElement->getChild(i);
        TTreeMapNode* first = TTreeMapNode::of(element, &fixture.view);
        TTreeMapNode* other = TTreeMapNode::of(element, &second);
        ASSERT_TRUE(first && other && first != other);
        ASSERT_EQ(first->getView(), &fixture.view);
        ASSERT_EQ(other->getView(), &second);
        ASSERT_EQ(other->getParent(), secondRoot);
    }
    EXPECT_EQ(secondRoot->getDiskSize(), fixture.root->getDiskSize());
    // The fixture's destructor releases only its own root. The second view is declared after the
    // fixture and so destroyed before it, which means its nodes must go back now, while their
    // pools exist.
    secondRoot->release();
}

TEST(TreeMapNode, DriveFreeAndUnknownSpaceAsTheViewCountsThem) {
    RecordingProxy proxy;
    TConfig settings;
    voluscope::testing::FakeTreeMapView view;
    TViewTreeMapNodeFactory factory(view, settings);
    proxy.capacity = 1'000'000'000'000;
    proxy.freeBytes = 300'000'000; // known before the view meets the drive, as in a real scan
    TRootNodePtr driveElement(TDriveNode::create(&proxy, nullptr, "/"));
    TFileNode::Info info;
    info.size = info.diskSize = 4096;
    TFileNode::create(&proxy, driveElement.get(), "shown", info);
    TFileNode::create(&proxy, driveElement.get(), "filtered-out", info);

    auto* drive = static_cast<TDriveTreeMapNode*>(driveElement->createTreeMapNode(factory, nullptr));
    ASSERT_EQ(drive->childCount(), 2) << "a drive's treemap node starts with its two pseudo elements";
    // Children 0 and 1 are the free and unknown space, so index 2 is "shown". The other file gets
    // no treemap node, and its 4096 bytes must stay out of this view's sums.
    driveElement->getChild(2)->createTreeMapNode(factory, drive); // only one file passes the "filter"
    TTreeMapNode* free = TTreeMapNode::of(driveElement->getChild(0), &view);
    TTreeMapNode* unknown = TTreeMapNode::of(driveElement->getChild(1), &view);
    EXPECT_FALSE(free->canDropWhenEmpty());
    EXPECT_EQ(free->getDiskSize(), 0) << "hidden while the view does not show free space";

    const int64_t capacity = proxy.capacity;
    const int64_t freeBytes = driveElement->getFreeBytes();
    EXPECT_EQ(drive->getDiskSize(), 4096) << "both hidden: what the view accumulated";
    // The flags change with no call to the nodes, so these sizes must be worked out when asked
    // for. With 300,000,000 bytes free, unknown space is 1,000,000,000,000 - 300,000,000 - 4096 =
    // 999,699,995,904, and the three parts add up to the capacity again.
    view.freeSpaceShown = true;
    view.unknownSpaceShown = true;
    EXPECT_EQ(free->getDiskSize(), freeBytes);
    EXPECT_EQ(unknown->getDiskSize(), capacity - freeBytes - 4096)
        << "C - F - A with A as this view counts it";
    EXPECT_EQ(drive->getDiskSize(), capacity);
    // Free and unknown space add to the disk size only; the plain size stays that of the one file.
    EXPECT_EQ(drive->getSize(), 4096);
    view.unknownSpaceShown = false;
    EXPECT_EQ(drive->getDiskSize(), freeBytes + 4096);
    drive->release();
}

TEST(TreeMapNode, SiblingOrderForTheExport) {
    TreeMapFixture fixture;
    TTreeMapNode* folder = fixture.addFolder(fixture.root, "m-folder");
    fixture.addFile(folder, "inside", 100);
    TTreeMapNode* big = fixture.addFile(fixture.root, "b-big", 500);
    TTreeMapNode* small = fixture.addFile(fixture.root, "a-small", 10);
    // The expected value places a relative to b: -1 before, 1 after, 0 for a tie, and it is
    // compared exactly, not by sign. Disk sizes are 100 for the folder, 500 for big and 10 for
    // small, so big precedes small when descending. Without grouping or key even these differing
    // sizes tie.
    const struct {
        const TTreeMapNode* a;
        const TTreeMapNode* b;
        int grouping, key;
        bool descending;
        int expected;
    } cases[] = {
        {big, nullptr, groupNone, keyNone, false, -1},
        {folder, big, groupFilesFirst, keyNone, false, 1},
        {big, folder, groupFilesFirst, keyNone, false, -1},
        {folder, big, groupFoldersFirst, keyNone, false, -1},
        {big, small, groupNone, keyDiskSize, true, -1},
        {big, small, groupNone, keyDiskSize, false, 1},
        {big, big, groupNone, keyDiskSize, true, 0},
        {small, big, groupNone, keyName, false, -1},
        {small, big, groupNone, keyName, true, 1},
        {folder, small, groupNone, keyName, true, -1},
        {big, small, groupNone, keyNone, true, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a->compareSiblings(c.b, c.grouping, c.key, c.descending), c.expected)
            << c.a->getName() << " vs " << (c.b ? c.b->getName() : "none") << " " << c.grouping << c.key;
    }
}

TEST(TreeMapNode, SizeAndAgeTexts) {
    // Fractions are cut, not rounded: 1100 / 1024 is about 1.07 and gives "1.0Kb". Only an exact
    // multiple drops the decimal, so 1024 is "1Kb" but 1025 is "1.0Kb". Negative values stay in
    // bytes, and Tb is the last unit, however large the number.
    const struct {
        int64_t bytes;
        const char* text;
    } sizes[] = {
        {0, "0b"},
        {512, "512b"},
        {1023, "1023b"},
        {1024, "1Kb"},
        {1025, "1.0Kb"},
        {1100, "1.0Kb"},
        {1536, "1.5Kb"},
        {1048576, "1Mb"},
        {1572864, "1.5Mb"},
        {-5, "-5b"},
        {-5000, "-5000b"},
        {1073741824LL * 3, "3Gb"},
        {1099511627776LL, "1Tb"},
        {1099511627776LL * 2048, "2048Tb"},
        {1099511627776LL * 1024 + 1099511627776LL / 2, "1024.5Tb"},
    };
    for (const auto& c : sizes) {
        EXPECT_EQ(formatSizeText(c.bytes), c.text) << c.bytes;
    }
    // Times are counted in ticks of 100 nanoseconds, ten million to the second.
    constexpr uint64_t kSecond = 10'000'000;
    const uint64_t now = 200'000'000'000'000'000ULL;
    // At most two neighbouring units are shown, with a year of 365 days and a month of 30. So 400
    // days are 1 year and 35 days, which gives "1 year 1 month" and drops 5 days. For 3605 seconds
    // the minutes are zero, and the 5 seconds are left out instead of taking their place.
    const struct {
        uint64_t seconds;
        const char* text;
    } ages[] = {
        {400 * 86400, "1 year 1 month"},
        {365 * 86400, "1 year"},
        {90, "1 min 30 secs"},
        {0, "now"},
        {(60 + 3) * 86400, "2 months 3 days"},
        {2 * 86400 + 3600, "2 days 1 hour"},
        {3600 + 5, "1 hour"},
        {1, "1 sec"},
    };
    for (const auto& c : ages) {
        EXPECT_EQ(formatAgeText(now - c.seconds * kSecond, now), c.text) << c.seconds;
    }
    // The times are unsigned, so a plain subtraction would wrap to a huge age here; the expected
    // text is "now" instead.
    EXPECT_EQ(formatAgeText(now + kSecond * 5, now), "now") << "a time after now";
    EXPECT_EQ(formatAgeText(now - kSecond / 2, now), "now");
}
