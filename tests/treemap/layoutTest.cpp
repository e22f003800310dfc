// Layout: exact rectangles for splits, snapping, collapsed ranges, the detail level with
// the selection path's exemption, proportions and header lines.
#include "treemap/layout.h"
#include "treeMapFixture.h"
#include "treemap/bitmap32.h"

#include <gtest/gtest.h>

using namespace voluscope;
using voluscope::testing::TreeMapFixture;

namespace {

struct Rect {
    int x, y, w, h;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

// A child's rectangle relative to the content area of an unnamed parent laid out over
// the whole bitmap: such a parent only insets its content by 2 pixels.
Rect contentRect(const TTreeMapNode* node) {
    return {node->left() - 2, node->top() - 2, node->right() - node->left(), node->bottom() - node->top()};
}

// A bitmap whose content area (after the 2-pixel inset) is width x height.
TBitmap32 areaOf(int width, int height) {
    return TBitmap32(width + 4, height + 4);
}

} // namespace

TEST(Layout, SplitsByWeightAndSnapsThinStrips) {
    const struct {
        int64_t first, second;
        Rect firstRect, secondRect;
        bool secondVisible;
    } cases[] = {
        {3, 1, {0, 0, 76, 50}, {75, 0, 25, 50}, true},
        {9, 1, {0, 0, 100, 50}, {100, 0, 0, 50}, false},
        {1, 1, {0, 0, 51, 50}, {50, 0, 50, 50}, true},
    };
    for (const auto& c : cases) {
        TreeMapFixture fixture;
        TTreeMapNode* a = fixture.addFile(fixture.root, "", c.first);
        TTreeMapNode* b = fixture.addFile(fixture.root, "", c.second);
        TBitmap32 bitmap = areaOf(100, 50);
        layoutTreeMap(*fixture.root, nullptr, bitmap, 3, fixture.settings);
        EXPECT_EQ(contentRect(a), c.firstRect) << c.first << ":" << c.second;
        EXPECT_EQ(contentRect(b), c.secondRect) << c.first << ":" << c.second;
        EXPECT_TRUE(a->isVisible());
        EXPECT_EQ(b->isVisible(), c.secondVisible);
    }
}

TEST(Layout, ProportionsTurnTheCut) {
    // A 200 x 100 area: with P = 1 it is cut across its width (200 > 100); with P = 7
    // across its height (200 is not more than 7 x 100).
    const struct {
        double proportions;
        Rect first, second;
    } cases[] = {
        {1.0, {0, 0, 151, 100}, {150, 0, 50, 100}},
        {7.0, {0, 0, 200, 76}, {0, 75, 200, 25}},
        {0.4, {0, 0, 151, 100}, {150, 0, 50, 100}},
    };
    for (const auto& c : cases) {
        TreeMapFixture fixture;
        fixture.settings.proportionsFactor = c.proportions;
        TTreeMapNode* a = fixture.addFile(fixture.root, "", 3);
        TTreeMapNode* b = fixture.addFile(fixture.root, "", 1);
        TBitmap32 bitmap = areaOf(200, 100);
        layoutTreeMap(*fixture.root, nullptr, bitmap, 3, fixture.settings);
        EXPECT_EQ(contentRect(a), c.first) << c.proportions;
        EXPECT_EQ(contentRect(b), c.second) << c.proportions;
    }
}

TEST(Layout, SmallAreasAndEmptyWeightsCollapseOntoTheFirstChild) {
    {
        // 15 pixels high with m = 10 (f = 19): collapsed.
        TreeMapFixture fixture;
        TTreeMapNode* a = fixture.addFile(fixture.root, "", 3);
        TTreeMapNode* b = fixture.addFile(fixture.root, "", 2);
        TBitmap32 bitmap = areaOf(100, 15);
        layoutTreeMap(*fixture.root, nullptr, bitmap, 3, fixture.settings);
        EXPECT_EQ(contentRect(a), (Rect{0, 0, 100, 15}));
        EXPECT_TRUE(a->isVisible());
        EXPECT_FALSE(b->isVisible());
    }
    {
        // Total 0: collapsed; on the selection path the split goes on with a total of 1.
        TreeMapFixture fixture;
        TTreeMapNode* folder = fixture.addFolder(fixture.root, "");
        TTreeMapNode* a = fixture.addFile(folder, "", 0);
        TTreeMapNode* b = fixture.addFile(folder, "", 0);
        TBitmap32 bitmap = areaOf(100, 50);
        layoutTreeMap(*fixture.root, nullptr, bitmap, 3, fixture.settings);
        EXPECT_TRUE(a->isVisible());
        EXPECT_FALSE(b->isVisible());

        // On the path the range is split with total 1: half 0 is reached at the first child,
        // whose ratio 0 leaves it a one-pixel strip, and the second child takes the area.
        layoutTreeMap(*fixture.root, folder, bitmap, 3, fixture.settings);
        EXPECT_EQ(a->right() - a->left(), 1);
        EXPECT_FALSE(a->isVisible());
        EXPECT_TRUE(b->isVisible());
        EXPECT_EQ(b->right() - b->left(), 96);
    }
}

TEST(Layout, OnlyWhatTheLastLayoutReachedHasARectangle) {
    // Rectangles live in the view's table of the last layout: a node it did not reach has
    // none, while a hidden node on the selection path keeps the area it shares, for a zoom
    // out to start from.
    TreeMapFixture fixture;
    TTreeMapNode* folder = fixture.addFolder(fixture.root, "");
    TTreeMapNode* shown = fixture.addFile(folder, "", 3);
    TTreeMapNode* hidden = fixture.addFile(folder, "", 2);
    TTreeMapNode* other = fixture.addFile(fixture.root, "", 1);
    TBitmap32 bitmap = areaOf(100, 15); // too low to split (m = 10): the first child takes it

    layoutTreeMap(*fixture.root, nullptr, bitmap, 3, fixture.settings);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->right() - shown->left(), 96);
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_EQ(hidden->right(), 0) << "hidden off the selection path: no rectangle";
    EXPECT_EQ(other->right(), 0);

    layoutTreeMap(*fixture.root, hidden, bitmap, 3, fixture.settings);
    EXPECT_GT(hidden->right(), hidden->left()) << "on the selection path: where it stands";

    layoutTreeMap(*folder, nullptr, bitmap, 3, fixture.settings);
    EXPECT_EQ(folder->right(), 104) << "the new focus spans the bitmap";
    EXPECT_EQ(other->right(), 0) << "outside the focus: forgotten with the last layout";
    EXPECT_EQ(fixture.root->right(), 0);
}

TEST(Layout, DetailLevelExemptsTheSelectionPath) {
    TreeMapFixture fixture;
    TTreeMapNode* left = fixture.addFolder(fixture.root, "");
    TTreeMapNode* right = fixture.addFolder(fixture.root, "");
    TTreeMapNode* leftChild = fixture.addFile(left, "", 10);
    TTreeMapNode* rightFolder = fixture.addFolder(right, "");
    TTreeMapNode* rightGrandchild = fixture.addFile(rightFolder, "", 10);
    TTreeMapNode* rightChild = fixture.addFile(right, "", 5);
    TBitmap32 bitmap(400, 400);

    int32_t deepest = layoutTreeMap(*fixture.root, nullptr, bitmap, 1, fixture.settings);
    EXPECT_TRUE(left->isVisible());
    EXPECT_TRUE(right->isVisible());
    EXPECT_FALSE(leftChild->isVisible()) << "depth 2 is beyond detail level 1";
    EXPECT_FALSE(rightChild->isVisible());
    EXPECT_EQ(deepest, 2) << "one more than the deepest visible level";

    // Selecting the grandchild: the path root > right > rightFolder > grandchild, and all
    // children of nodes on the path, are laid out whatever the level.
    deepest = layoutTreeMap(*fixture.root, rightGrandchild, bitmap, 1, fixture.settings);
    EXPECT_TRUE(rightFolder->isVisible());
    EXPECT_TRUE(rightChild->isVisible()) << "a child of a node on the path";
    EXPECT_TRUE(rightGrandchild->isVisible());
    EXPECT_FALSE(leftChild->isVisible());
    EXPECT_EQ(deepest, 3);
}

TEST(Layout, HeaderLinesAreReservedWhenTheLabelFits) {
    TreeMapFixture fixture("/data");
    TTreeMapNode* file = fixture.addFile(fixture.root, "file.bin", 1000);
    TBitmap32 bitmap(300, 200);
    layoutTreeMap(*fixture.root, nullptr, bitmap, 3, fixture.settings);
    bitmap.setFontSize(fixture.settings.fontSize);
    const int textHeight = bitmap.textHeight("x");
    EXPECT_EQ(fixture.root->headerHeight(), textHeight);
    EXPECT_EQ(file->top(), 2 + textHeight) << "the child starts below the caption line";
    EXPECT_EQ(file->left(), 2);

    // A box too narrow for the label (and the label 30 pixels or less) reserves nothing,
    // but still records the line height.
    const std::string label = "/data - " + fixture.root->getDiskSizeText();
    const int labelWidth = bitmap.textWidth(label);
    TBitmap32 narrow(std::max(labelWidth / 2 - 10, 25) + 4, 200);
    layoutTreeMap(*fixture.root, nullptr, narrow, 3, fixture.settings);
    EXPECT_EQ(file->top(), 2);
    EXPECT_EQ(fixture.root->headerHeight(), textHeight);
}

TEST(Layout, HitTestFindsTheDeepestVisibleNode) {
    TreeMapFixture fixture;
    TTreeMapNode* folder = fixture.addFolder(fixture.root, "");
    TTreeMapNode* file = fixture.addFile(folder, "", 10);
    fixture.addFile(fixture.root, "", 10);
    TBitmap32 bitmap(204, 104);
    layoutTreeMap(*fixture.root, nullptr, bitmap, 3, fixture.settings);
    EXPECT_EQ(fixture.root->hitTest(file->left(), file->top()), file);
    EXPECT_EQ(fixture.root->hitTest(file->right(), file->bottom()), file) << "edges included";
    EXPECT_EQ(fixture.root->hitTest(1, 1), fixture.root);
    EXPECT_EQ(fixture.root->hitTest(500, 1), nullptr);
    EXPECT_TRUE(file->isShownWithin(fixture.root));
    EXPECT_EQ(file->depth(), 2);
}
