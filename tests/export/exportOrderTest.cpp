// The export's sibling order against the literal rule it replaces: insert each child, in
// treemap order, before the first placed sibling it does not sort after. Random folders
// with many ties in size and name, files, folders and files with streams (containers).
#include "export/exportOrder.h"

#include "config/exportConfig.h"
#include "model/fileNode.h"
#include "treemap/treeMapFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace voluscope;
using voluscope::testing::TreeMapFixture;

namespace {

// The rule as written: quadratic, and the reference for the fast order.
std::vector<TTreeMapNode*> literalOrder(const TTreeMapNode& element, const TExportSorting& sorting) {
    const std::vector<TTreeMapNode*> children = element.childrenSnapshot();
    if (!sorting.sortsAnything()) {
        return children;
    }
    std::vector<TTreeMapNode*> placed;
    for (TTreeMapNode* child : children) {
        const auto before = std::find_if(placed.begin(), placed.end(), [&](const TTreeMapNode* other) {
            return child->compareSiblings(other, sorting.grouping, sorting.key, sorting.descending) <= 0;
        });
        placed.insert(before, child);
    }
    return placed;
}

TEST(ExportOrderTest, EqualsTheLiteralInsertionForEverySorting) {
    static const char* const names[] = {"a", "b", "B", "a.txt", "\xc3\xa9", ""};
    std::mt19937 random(7);
    for (int trial = 0; trial < 40; ++trial) {
        TreeMapFixture fixture("/root");
        const int children = 1 + static_cast<int>(random() % 60);
        for (int i = 0; i < children; ++i) {
            const char* name = names[random() % std::size(names)];
            const int64_t size = static_cast<int64_t>(random() % 4) * 512;
            switch (random() % 3) {
            case 0:
                fixture.addFile(fixture.root, name, size);
                break;
            case 1: {
                TTreeMapNode* folder = fixture.addFolder(fixture.root, name);
                if (size > 0) {
                    fixture.addFile(folder, "inner", size);
                }
                break;
            }
            default: {
                // A file with a stream child: both a file and a container. As in a scan, the
                // view meets the host once it holds its stream.
                TFileNode::Info info;
                info.size = info.diskSize = size;
                TFileNode* hostElement =
                    TFileNode::create(&fixture.proxy, fixture.root->getNode(), name, info);
                TFileNode* stream = TFileNode::create(&fixture.proxy, hostElement, ":s:$DATA", info);
                stream->createTreeMapNode(fixture.factory,
                                          hostElement->createTreeMapNode(fixture.factory, fixture.root));
                break;
            }
            }
        }
        for (const TSiblingGrouping grouping : {groupNone, groupFilesFirst, groupFoldersFirst}) {
            for (const TSiblingKey key : {keyNone, keyDiskSize, keyName}) {
                for (const bool descending : {false, true}) {
                    const TExportSorting sorting{grouping, key, descending};
                    EXPECT_EQ(exportChildOrder(*fixture.root, sorting), literalOrder(*fixture.root, sorting))
                        << "trial " << trial << " grouping " << grouping << " key " << key << " descending "
                        << descending;
                }
            }
        }
    }
}

TEST(ExportOrderTest, SortingIsReadFromTheConfiguration) {
    TExportConfig config;
    const struct {
        const char *block, *fine, *direction;
        TExportSorting expected;
    } cases[] = {
        {"none", "none", "asc", {groupNone, keyNone, false}},
        {"files", "size", "desc", {groupFilesFirst, keyDiskSize, true}},
        {"folders", "name", "asc", {groupFoldersFirst, keyName, false}},
        {"Files", "SIZE", "DESC", {groupNone, keyNone, false}},
        {"", "", "", {groupNone, keyNone, false}},
    };
    for (const auto& c : cases) {
        config.blockSorting = c.block;
        config.fineSorting = c.fine;
        config.fineSortingDirection = c.direction;
        const TExportSorting sorting = TExportSorting::of(config);
        EXPECT_EQ(sorting.grouping, c.expected.grouping) << c.block;
        EXPECT_EQ(sorting.key, c.expected.key) << c.fine;
        EXPECT_EQ(sorting.descending, c.expected.descending) << c.direction;
    }
}

} // namespace
