// Painting: ramp indices by depth, glow, selection, hover and halo; small elements; tag
// marks; the selection shadow; captions (lines, centring, bold for folder-mask matches,
// white or black by luminance); and a sample picture of the whole path.
#include "filter/filterEngine.h"
#include "platform/clock.h"
#include "treeMapFixture.h"
#include "treemap/bitmap32.h"
#include "treemap/layout.h"
#include "treemap/shadowBitmap.h"
#include "treemap/tagBitmap.h"
#include "treemap/treeMapPaint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace voluscope;
using voluscope::testing::TreeMapFixture;

namespace {

// A fixture tree laid out and painted into its own bitmap.
struct PaintFixture : TreeMapFixture {
    TBitmap32 bitmap;

    // The focus is set here because paintSelectionShadow is handed the view but no root node, so
    // the tree it works in has to come through the view.
    explicit PaintFixture(int width = 200, int height = 200, std::string_view rootName = "")
        : TreeMapFixture(rootName), bitmap(width, height) {
        view.focus = root;
    }

    // A time at which nothing created so far glows any more.
    static uint32_t quietNow() { return platform::timeGetTime() + 10 * kGlowMs; }

    // Three levels below the root are enough for root, folder, subfolder and file. The hover test
    // nests its file at depth 4 and so passes 4.
    void layout(int detailLevel = 3) { layoutTreeMap(*root, view.selection, bitmap, detailLevel, settings); }
    // Paints the rectangles of the last layout, so layout has to run first. A test may then change
    // a setting, a tick or the hover and paint again without anything moving.
    bool paintAt(uint32_t now) { return paint(*root, bitmap, 0, now, settings); }
    void layoutAndPaint(int detailLevel = 3) {
        layout(detailLevel);
        paintAt(quietNow());
    }

    // The fill shows one pixel in from the top-left corner (inside the outline, outside
    // the children and the caption); the outline at the corner itself.
    uint32_t fillOf(const TTreeMapNode* node) const {
        return bitmap.pixel(node->left() + 1, node->top() + 1);
    }
    // Where an element shows a tag mark, the mark lies over this corner too, so the result is then
    // the colour of the mark and not of the outline.
    uint32_t outlineOf(const TTreeMapNode* node) const { return bitmap.pixel(node->left(), node->top()); }
};

// A half-open rectangle in bitmap coordinates: its width is right - left, and it is empty when
// right <= left or bottom <= top.
struct Box {
    int left, top, right, bottom; // right and bottom exclusive
};

// Pixels inside `box` that differ from `background`: the ink of whatever was drawn there.
int inkIn(const TBitmap32& bitmap, const Box& box, uint32_t background) {
    int ink = 0;
    // The box is cut to the bitmap, so one that sticks out reads no pixel outside it. An empty or
    // inverted box counts as 0, which the two-line caption check needs for its overlap term.
    for (int y = std::max(box.top, 0); y < std::min(box.bottom, bitmap.height()); ++y) {
        for (int x = std::max(box.left, 0); x < std::min(box.right, bitmap.width()); ++x) {
            // Any difference counts, so the blended edge pixels of a glyph are ink as well as its
            // full-coloured ones.
            ink += bitmap.pixel(x, y) != background;
        }
    }
    return ink;
}

} // namespace

TEST(Paint, LevelContrastDarkensEachLevelAndTheOutlineFollowsTheFill) {
    // The fill index is 128 - depth x contrast, held at 0 from below. At contrast 50, depth 3
    // gives 128 - 150 = -22, so 0. The outline takes 30 more off: at depth 2 that is 28 - 30 = -2,
    // again 0.
    const struct {
        double levelContrast;
        int fills[4];    // root, folder, subfolder, file
        int outlines[4]; // 30 steps darker, never below 0
    } cases[] = {
        {10, {128, 118, 108, 98}, {98, 88, 78, 68}},
        {50, {128, 78, 28, 0}, {98, 48, 0, 0}},
    };
    for (const auto& c : cases) {
        PaintFixture fixture;
        fixture.settings.levelContrast = c.levelContrast;
        TTreeMapNode* folder = fixture.addFolder(fixture.root, "");
        TTreeMapNode* sub = fixture.addFolder(folder, "");
        TTreeMapNode* file = fixture.addFile(sub, "", 100);
        fixture.layoutAndPaint();
        const TTreeMapNode* nodes[] = {fixture.root, folder, sub, file};
        const TColorRamp* ramps[] = {&fixture.settings.folderRamp, &fixture.settings.folderRamp,
                                     &fixture.settings.folderRamp, &fixture.settings.fileRamp};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(fixture.fillOf(nodes[i]), (*ramps[i])[c.fills[i]]) << c.levelContrast << " depth " << i;
            EXPECT_EQ(fixture.outlineOf(nodes[i]), (*ramps[i])[c.outlines[i]])
                << c.levelContrast << " depth " << i;
            // Addresses are compared here: the node has to point at the ramp inside these
            // settings, not at an equal copy.
            EXPECT_EQ(nodes[i]->cachedColorRamp(fixture.settings), ramps[i])
                << "ramp cached at the first paint";
        }
        if (c.levelContrast == 50) {
            // Ties an index to an actual colour. The checks above compare ramp entries with each
            // other and would also hold for a ramp whose entries were all alike.
            EXPECT_EQ(fixture.fillOf(file), 0xFF000000u) << "depth 3 at contrast 50 is black";
        }
    }
}

TEST(Paint, RecentChangesGlowAndKeepTheViewRepainting) {
    PaintFixture fixture;
    // At the default contrast of 10 depth 1 sits at 118, and the strongest glow would give 118 +
    // 166 = 284, past the last index 255, where clamping would hide the amount.
    fixture.settings.levelContrast = 50; // depth 1 at index 78, room to brighten
    TTreeMapNode* files[3];
    for (TTreeMapNode*& file : files) {
        file = fixture.addFile(fixture.root, "", 100);
    }
    fixture.layout();
    // Treemap nodes changed 0, 300 and 500 ms ago; their elements long before.
    const uint32_t now = PaintFixture::quietNow();
    files[0]->setChangeTick(now);
    files[1]->setChangeTick(now - 300);
    files[2]->setChangeTick(now - 500);
    EXPECT_TRUE(fixture.paintAt(now));
    const TColorRamp& ramp = fixture.settings.fileRamp;
    // The expected glow is (500 - age) / 3 in whole steps: 500 / 3 = 166 for age 0, 200 / 3 = 66
    // for age 300 and 0 for age 500. It is added to the index of the plain fill, here 128 - 50 =
    // 78.
    EXPECT_EQ(fixture.fillOf(files[0]), ramp[78 + 166]);
    EXPECT_EQ(fixture.fillOf(files[1]), ramp[78 + 66]);
    EXPECT_EQ(fixture.fillOf(files[2]), ramp[78]);
    // setChangeTick marks one treemap node and does not reach its parent, so the root keeps its
    // plain fill although its files glow.
    EXPECT_EQ(fixture.fillOf(fixture.root), fixture.settings.folderRamp[128]);
    EXPECT_GT(fixture.view.repaintRequests.load(), 0) << "the glow keeps fading";

    // Much later nothing glows and no repaint is asked for.
    fixture.view.repaintRequests = 0;
    fixture.paintAt(now + 10 * kGlowMs);
    EXPECT_EQ(fixture.fillOf(files[0]), ramp[78]);
    // The counter was cleared after the first paint, so a request seen here could only come from
    // the second one.
    EXPECT_EQ(fixture.view.repaintRequests.load(), 0);
}

TEST(Paint, AnElementsOwnChangeGlowsThroughAnOldTreemapNode) {
    PaintFixture fixture;
    fixture.settings.levelContrast = 50;
    TTreeMapNode* file = fixture.addFile(fixture.root, "", 100);
    fixture.layout();
    file->getNode()->touchChangeTickUpwards(); // the file and the root element, one tick
    // An age of 100 ms gives a glow of (500 - 100) / 3 = 133, so the file is expected at 78 + 133
    // = 211.
    const uint32_t now = file->getNode()->getChangeTick() + 100;
    // Both treemap nodes get ticks 1000 ms old, too old to glow, so whatever glow shows must come
    // from the ticks of the elements behind them.
    fixture.root->setChangeTick(now - 1000);
    file->setChangeTick(now - 1000);
    fixture.paintAt(now);
    EXPECT_EQ(fixture.fillOf(file), fixture.settings.fileRamp[78 + 133]);
    EXPECT_EQ(fixture.fillOf(fixture.root), fixture.settings.folderRamp[255]) << "128 + 133, clamped";
    EXPECT_GT(fixture.view.repaintRequests.load(), 0);
}

TEST(Paint, HoverBrightensItsElementAndAHaloOfAncestors) {
    PaintFixture fixture;
    TTreeMapNode* a = fixture.addFolder(fixture.root, "");
    TTreeMapNode* b = fixture.addFolder(a, "");
    TTreeMapNode* c = fixture.addFolder(b, "");
    TTreeMapNode* file = fixture.addFile(c, "", 100);
    // With the default contrast of 10 the plain fills run 128, 118, 108, 98 and 88 from the root
    // down to the file at depth 4. The additions below start from these.
    fixture.settings.hilightHaloLevels = 3;
    fixture.view.hover = file;
    fixture.layoutAndPaint(4);
    const TColorRamp& folders = fixture.settings.folderRamp;
    EXPECT_EQ(fixture.fillOf(file), fixture.settings.fileRamp[88 + 100]) << "+40 and a halo of 3 x 20";
    // The halo loses 20 with each step up from the hovered file. Of 3 x 20 the parent keeps 40,
    // the grandparent 20 and the next folder nothing, so a and the root show their plain fills.
    EXPECT_EQ(fixture.fillOf(c), folders[98 + 40]);
    EXPECT_EQ(fixture.fillOf(b), folders[108 + 20]);
    EXPECT_EQ(fixture.fillOf(a), folders[118]);
    EXPECT_EQ(fixture.fillOf(fixture.root), folders[128]);

    // With mouseHover off the hovered element counts as none.
    fixture.settings.mouseHover = false;
    // The view still points at the hovered file; only the setting has changed, so the painter
    // itself has to consult it.
    fixture.paintAt(PaintFixture::quietNow());
    EXPECT_EQ(fixture.fillOf(file), fixture.settings.fileRamp[88]);
    EXPECT_EQ(fixture.fillOf(c), folders[98]);
}

TEST(Paint, SelectionIsDrawnAtTheTopOfItsRamp) {
    PaintFixture fixture;
    TTreeMapNode* folder = fixture.addFolder(fixture.root, "");
    TTreeMapNode* file = fixture.addFile(folder, "", 100);
    fixture.view.selection = folder;
    fixture.layoutAndPaint();
    // The folder's plain index is 118. Selection lifts it by 1000 to 1118, far past the end of the
    // ramp, so it is held at 255. The outline, 30 lower, is held there too, and a selected element
    // therefore shows no separate outline.
    EXPECT_EQ(fixture.fillOf(folder), fixture.settings.folderRamp[255]);
    // b - borderContrast = 1088 is clamped as well.
    EXPECT_EQ(fixture.outlineOf(folder), fixture.settings.folderRamp[255]);
    // The file inside stays at 128 - 2 x 10 = 108: the lift is not handed down to children.
    EXPECT_EQ(fixture.fillOf(file), fixture.settings.fileRamp[108]) << "only the selection itself";
}

TEST(Paint, FilesTakeTheirClassRampInTheFileClassesStyle) {
    PaintFixture fixture(300, 200);
    fixture.settings.fileGroups = defaultFileGroups();
    // The groups' ramps are derived data, so they are rebuilt after the groups are replaced. This
    // has to precede the first paint, which caches a ramp in each node it draws.
    fixture.settings.rebuildColorRamps();
    // The extension is in capitals on purpose of the check: the class has to be found whatever the
    // case of the letters.
    TTreeMapNode* photo = fixture.addFile(fixture.root, "photo.JPG", 100);
    TTreeMapNode* bare = fixture.addFile(fixture.root, "jpg", 100);
    fixture.view.fileClasses = true;
    fixture.layoutAndPaint();
    const TColorRamp& pictures = fixture.settings.fileGroups[3].ramp;
    // Pins the position used above. If the default groups were reordered, the test would stop here
    // instead of comparing with the ramp of another class.
    ASSERT_EQ(fixture.settings.fileGroups[3].description, "Pictures/Images");
    EXPECT_EQ(fixture.fillOf(photo), pictures[118]);
    EXPECT_EQ(fixture.fillOf(bare), fixture.settings.fileRamp[118]) << "no dot, no class";

    // The ramp stays cached until the view resets it (as it does when its style changes).
    fixture.view.fileClasses = false;
    fixture.paintAt(PaintFixture::quietNow());
    EXPECT_EQ(fixture.fillOf(photo), pictures[118]);
    // The reset is called on the root alone, yet the file below must pick its ramp afresh, so the
    // call has to work down the tree.
    fixture.root->resetColorRamps();
    fixture.paintAt(PaintFixture::quietNow());
    EXPECT_EQ(fixture.fillOf(photo), fixture.settings.fileRamp[118]);
}

TEST(Paint, ElementsBelowFourPixelsGetNoTextAndNoChildren) {
    // A named folder 3 pixels wide whose child would be painted over it if visited.
    PaintFixture fixture(3, 40, "folder");
    // The root is only 3 pixels wide, so the minimum is lowered to match and the layout still
    // counts it as large enough to show.
    fixture.settings.minElementSizePx = 3;
    TTreeMapNode* file = fixture.addFile(fixture.root, "file", 100);
    fixture.layout();
    // Borders of 2 pixels on each side leave no room in a width of 3, so the layout cannot place
    // the file. Its rectangle and visibility are forced by hand, right over the root, so that
    // painting it would replace the fill checked below.
    file->setRect(0, 0, 3, 40);
    file->setVisible(true);
    // 99 is a marker. A label pass stores the height of the lines it drew, so finding 99
    // afterwards shows that no such pass ran.
    fixture.root->setHeaderHeight(99);
    EXPECT_TRUE(fixture.paintAt(PaintFixture::quietNow()));
    const uint32_t fill = fixture.settings.folderRamp[128];
    const uint32_t outline = fixture.settings.folderRamp[98];
    // Of the three columns, 0 and 2 are outline and only 1 is fill. Rows 0 and 39 are left out
    // because they belong to the top and bottom outline.
    for (int y = 1; y < 39; ++y) {
        EXPECT_EQ(fixture.bitmap.pixel(1, y), fill) << y;
        EXPECT_EQ(fixture.bitmap.pixel(0, y), outline) << y;
        EXPECT_EQ(fixture.bitmap.pixel(2, y), outline) << y;
    }
    EXPECT_EQ(fixture.root->headerHeight(), 99) << "no label pass at all";

    // Not visible: nothing is painted and the answer is false.
    fixture.root->setVisible(false);
    // The marker colour makes any painted pixel show up, since a false answer alone would not
    // prove that the bitmap was left as it was.
    fixture.bitmap.fill(0xFF123456);
    EXPECT_FALSE(fixture.paintAt(PaintFixture::quietNow()));
    EXPECT_EQ(fixture.bitmap.pixel(1, 1), 0xFF123456u);
}

TEST(Paint, OnlyAnElementsOwnSingleTagIsMarked) {
    PaintFixture fixture(300, 200);
    TTreeMapNode* tagged = fixture.addFolder(fixture.root, "");
    TTreeMapNode* inherited = fixture.addFile(tagged, "", 100);
    TTreeMapNode* twoTags = fixture.addFile(fixture.root, "", 90);
    // Tags are bits in one value: 1 is a single tag, while 3 is 1 and 2 together and so counts as
    // two.
    tagged->getNode()->setTags(1, false);
    twoTags->getNode()->setTags(3, false);
    fixture.layoutAndPaint();
    // The mark is 32 pixels across. A narrower folder would cut it, and the sample points below
    // could fall outside the folder.
    ASSERT_GE(tagged->right() - tagged->left(), 32);

    // The red mark over the folder's corner: opaque at the corner, blended further in.
    const TBitmap32& red = *tagBitmapFor(1);
    EXPECT_EQ(fixture.outlineOf(tagged), 0xFFFF4444u);
    const int x = tagged->left() + 10;
    // Row 1 lies below the one-pixel outline and above the file, which starts 2 pixels in, so the
    // mark is blended with the folder's own fill at index 118.
    const int y = tagged->top() + 1;
    EXPECT_EQ(fixture.bitmap.pixel(x, y), blendPixel(fixture.settings.folderRamp[118], red.pixel(10, 1)));
    EXPECT_EQ(fixture.bitmap.pixel(tagged->left() + 20, tagged->top() + 20), fixture.settings.fileRamp[108])
        << "the file inside shows through where the mark is transparent";

    // Its file inherits the tag for filtering but shows no mark; two tags show none either.
    EXPECT_EQ(fixture.outlineOf(inherited), fixture.settings.fileRamp[78]);
    // These are plain outlines, 30 below the fills: 108 - 30 = 78 for the file at depth 2 and 118
    // - 30 = 88 for the one at depth 1.
    EXPECT_EQ(fixture.outlineOf(twoTags), fixture.settings.fileRamp[88]);
}

TEST(Paint, TagMarkIsCutToSmallElements) {
    PaintFixture fixture(20, 10);
    fixture.root->getNode()->setTags(8, false);
    fixture.layoutAndPaint();
    const TBitmap32& blue = *tagBitmapFor(8);
    const uint32_t fill = fixture.settings.folderRamp[128];
    // The mark is cut and not shrunk: pixel (5, 4) of the element still shows pixel (5, 4) of the
    // mark, though only its first 20 columns and 10 rows fit.
    EXPECT_EQ(fixture.bitmap.pixel(5, 4), blendPixel(fill, blue.pixel(5, 4)));
    EXPECT_EQ(fixture.bitmap.pixel(2, 2), blendPixel(fill, blue.pixel(2, 2)));
}

TEST(Paint, SelectionShadowDarkensAroundTheSelection) {
    PaintFixture fixture;
    TTreeMapNode* left = fixture.addFile(fixture.root, "", 100);
    TTreeMapNode* right = fixture.addFile(fixture.root, "", 100);
    fixture.view.selection = right;
    fixture.layoutAndPaint();
    // The shadow is drawn into the same bitmap, so the picture before it is copied first to have
    // something to compare with.
    TBitmap32 painted(fixture.bitmap.width(), fixture.bitmap.height());
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) {
            painted.setPixel(x, y, fixture.bitmap.pixel(x, y));
        }
    }
    paintSelectionShadow(fixture.view, fixture.bitmap, fixture.settings);

    // Left of the selection, over its neighbour: the left edge's darkest column.
    const int y = (right->top() + right->bottom()) / 2;
    const int x = right->left() - 1;
    // 105u << 24 is black with alpha 105, blended over what the neighbour showed at this spot.
    EXPECT_EQ(fixture.bitmap.pixel(x, y), blendPixel(painted.pixel(x, y), 105u << 24));
    EXPECT_EQ(fixture.bitmap.pixel(right->left() - 6, y), painted.pixel(right->left() - 6, y)) << "alpha 0";
    EXPECT_EQ(fixture.bitmap.pixel(right->left() + 5, y), painted.pixel(right->left() + 5, y))
        << "the selection itself stays";
    // Checks the direction on its own: the equality above would also hold if blending left the
    // pixel as it was.
    EXPECT_LT(fixture.bitmap.pixel(x, y) & 0xFF, painted.pixel(x, y) & 0xFF);
    EXPECT_EQ(fixture.bitmap.pixel(left->left() + 1, left->top() + 1),
              painted.pixel(left->left() + 1, left->top() + 1))
        << "far from the selection";

    // No shadow with hilightShadow off, without a selection, or when the selection is not
    // shown within the focus.
    const auto unchanged = [&](auto&& arrange) {
        PaintFixture other;
        other.addFile(other.root, "", 100);
        TTreeMapNode* b = other.addFile(other.root, "", 100);
        other.view.selection = b;
        // The change is made before the layout, because the minimum element size takes effect
        // there and not in the paint. Each case gets a fresh fixture, so no setting carries over
        // to the next.
        arrange(other, b);
        other.layoutAndPaint();
        const int x = b->left() - 1, y = (b->top() + b->bottom()) / 2;
        const uint32_t pixel = other.bitmap.pixel(x, y);
        paintSelectionShadow(other.view, other.bitmap, other.settings);
        return other.bitmap.pixel(x, y) == pixel;
    };
    // The control case: with nothing switched off the probed pixel does change, so the unchanged
    // results below mean something.
    EXPECT_FALSE(unchanged([](PaintFixture&, TTreeMapNode*) {})) << "the left edge darkens the neighbour";
    EXPECT_TRUE(unchanged([](PaintFixture& f, TTreeMapNode*) { f.settings.hilightShadow = false; }));
    EXPECT_TRUE(unchanged([](PaintFixture& f, TTreeMapNode*) { f.view.selection = nullptr; }));
    // Two equal files share the 196 pixels inside the root's borders, about 98 each, which is
    // below 150.
    EXPECT_TRUE(unchanged([](PaintFixture& f, TTreeMapNode*) { f.settings.minElementSizePx = 150; }))
        << "a selection too small to be laid out is not shown";
}

TEST(PaintText, LeafShowsNameAndSizeOnTwoCentredLinesWhenBothFit) {
    TBitmap32 probe;
    // The height of a line depends on the font, so it is measured at the default size and the
    // expected line counts are worked out from it.
    probe.setFontSize(TConfig().fontSize);
    const int lineHeight = probe.textHeight("x");
    // Leaf heights (the inset area is 4 pixels less): two lines need twice the line height.
    const struct {
        // The last four cases sit on either side of the two thresholds. For a line height of 15, a
        // leaf of 34 has an inset area of 30 and holds two lines, 33 holds one, 19 still holds one
        // and 18 holds none.
        int height;
        int lines;
    } cases[] = {{40, 40 - 4 >= 2 * lineHeight ? 2 : (40 - 4 >= lineHeight ? 1 : 0)},
                 {20, 20 - 4 >= 2 * lineHeight ? 2 : (20 - 4 >= lineHeight ? 1 : 0)},
                 {2 * lineHeight + 4, 2},
                 {2 * lineHeight + 3, 1},
                 {lineHeight + 4, 1},
                 {lineHeight + 3, 0}};
    for (const auto& c : cases) {
        // The unnamed root adds no caption: the file fills its content area exactly.
        PaintFixture fixture(204, c.height + 4);
        TTreeMapNode* file = fixture.addFile(fixture.root, "name", 100);
        fixture.layoutAndPaint();
        ASSERT_EQ(file->bottom() - file->top(), c.height);
        const uint32_t fill = fixture.fillOf(file);
        const int x = file->left() + 2, y = file->top() + 2;
        const int w = file->right() - file->left() - 4, h = c.height - 4;
        const int nameWidth = fixture.bitmap.textWidth("name");
        const std::string size = file->getDiskSizeText();
        const int sizeWidth = fixture.bitmap.textWidth(size);
        const Box inset{x, y, x + w, y + h};
        const int totalInk = inkIn(fixture.bitmap, inset, fill);
        // The header height records the lines really drawn, so it is 0 when no text fits.
        EXPECT_EQ(file->headerHeight(), c.lines * lineHeight) << c.height;
        if (c.lines == 0) {
            EXPECT_EQ(totalInk, 0) << c.height;
            continue;
        }
        const int top = y + (h - lineHeight) / 2;
        const int nameLeft = x + (w - nameWidth) / 2;
        const int sizeLeft = x + (w - sizeWidth) / 2;
        if (c.lines == 1) {
            const Box name{nameLeft, top, nameLeft + nameWidth, top + lineHeight};
            EXPECT_GT(inkIn(fixture.bitmap, name, fill), 0) << c.height;
            // The ink within the expected box equals the ink of the whole area, so nothing was
            // drawn off centre and no second line appeared.
            EXPECT_EQ(inkIn(fixture.bitmap, name, fill), totalInk)
                << c.height << ": all ink in the centred name";
            continue;
        }
        // The name half a line up, the size half a line down, each centred across.
        const Box name{nameLeft, top - lineHeight / 2, nameLeft + nameWidth,
                       top - lineHeight / 2 + lineHeight};
        const Box sizeLine{sizeLeft, top + lineHeight / 2, sizeLeft + sizeWidth,
                           top + lineHeight / 2 + lineHeight};
        // The rows above the size line can only hold the name, and those below the name only the
        // size. Ink in both strips proves that both lines were drawn, even where their boxes
        // overlap.
        const Box aboveSize{x, y, x + w, sizeLine.top};
        const Box belowName{x, name.bottom, x + w, y + h};
        EXPECT_GT(inkIn(fixture.bitmap, aboveSize, fill), 0) << c.height;
        EXPECT_GT(inkIn(fixture.bitmap, belowName, fill), 0) << c.height;
        // An odd line height makes the boxes share a row: with 15, the name ends at top + 8 and
        // the size starts at top + 7. Ink in both boxes would count twice there, so it is taken
        // off once. With an even height the shared box is empty and takes off 0.
        EXPECT_EQ(inkIn(fixture.bitmap, name, fill) + inkIn(fixture.bitmap, sizeLine, fill) -
                      inkIn(fixture.bitmap,
                            {std::max(name.left, sizeLine.left), sizeLine.top,
                             std::min(name.right, sizeLine.right), name.bottom},
                            fill),
                  totalInk)
            << c.height << ": all ink in the two centred lines";
    }
}

TEST(PaintText, FolderTitlesAreBoldExactlyWhenTheFolderMasksMatch) {
    const struct {
        // A mask beginning with a backslash is matched against folders, so it makes a title bold.
        // A plain file mask such as *.txt leaves both titles regular even though a filter is set.
        const char* filter; // empty for none
        bool docsBold;
        bool miscBold;
    } cases[] = {{"", false, false}, {"\\docs", true, false}, {"*.txt", false, false}};
    for (const auto& c : cases) {
        PaintFixture fixture(400, 200);
        TTreeMapNode* docs = fixture.addFolder(fixture.root, "docs");
        TTreeMapNode* misc = fixture.addFolder(fixture.root, "misc");
        fixture.addFile(docs, "", 100);
        fixture.addFile(misc, "", 100);
        const TFilterEngine filter(c.filter);
        // The view keeps only a pointer, so the filter is declared outside the paint call and
        // lives to the end of the loop body.
        fixture.view.filter = *c.filter ? &filter : nullptr;
        fixture.layoutAndPaint();

        // Tells whether the folder's caption was drawn in the given style, by drawing it again
        // into a second bitmap and comparing every pixel of its box.
        const auto caption = [&](const TTreeMapNode* folder, bool bold) {
            // The caption alone, drawn the same way over the folder's fill.
            const uint32_t fill = fixture.fillOf(folder);
            TBitmap32 reference(fixture.bitmap.width(), fixture.bitmap.height());
            reference.setFontSize(fixture.settings.fontSize);
            reference.setFontBold(bold);
            const std::string label = std::string(folder->getName()) + " - " + folder->getDiskSizeText();
            const int x = folder->left() + 2, y = folder->top() + 2;
            const int w = folder->right() - folder->left() - 4;
            // A label wider than the folder's text area is clipped in the picture, so the box
            // compared is no wider than that area.
            const Box box{x, y, x + std::min(reference.textWidth(label), w), y + reference.textHeight(label)};
            // The fill goes down before the text because glyph edges are blended with what lies
            // beneath; over another colour they would differ even in the right style.
            reference.fillRect(box.left, box.top, box.right, box.bottom, fill);
            reference.textOut(x, y, {box.left, box.top, box.right, box.bottom}, label, 0x000000);
            for (int py = box.top; py < box.bottom; ++py) {
                for (int px = box.left; px < box.right; ++px) {
                    if (reference.pixel(px, py) != fixture.bitmap.pixel(px, py)) {
                        return false;
                    }
                }
            }
            // Two blank boxes would also be equal, so a match counts only if the reference holds
            // ink.
            return inkIn(reference, box, fill) > 0;
        };
        EXPECT_TRUE(caption(docs, c.docsBold)) << c.filter;
        // The other style must not match. This shows that bold and regular really differ for this
        // label, without which the check above would prove little.
        EXPECT_FALSE(caption(docs, !c.docsBold)) << c.filter;
        EXPECT_TRUE(caption(misc, c.miscBold)) << c.filter;
        EXPECT_FALSE(caption(misc, !c.miscBold)) << c.filter;
        EXPECT_FALSE(fixture.bitmap.fontBold()) << "the paint leaves the regular style";
    }
}

TEST(PaintText, TextIsWhiteOnDarkAndBlackOnLightFills) {
    const struct {
        // At depth 3 a contrast of 50 gives index 128 - 150, held at 0, and 10 gives 128 - 30 =
        // 98.
        double levelContrast;
        bool white;
    } cases[] = {{50, true}, {10, false}};
    for (const auto& c : cases) {
        // A named file at depth 3: black at contrast 50, light blue at 10.
        PaintFixture fixture(204, 104);
        fixture.settings.levelContrast = c.levelContrast;
        TTreeMapNode* a = fixture.addFolder(fixture.root, "");
        TTreeMapNode* b = fixture.addFolder(a, "");
        TTreeMapNode* file = fixture.addFile(b, "WWWW", 100);
        fixture.layoutAndPaint();
        const uint32_t fill = fixture.fillOf(file);
        int lighter = 0, darker = 0;
        for (int y = file->top() + 2; y < file->bottom() - 2; ++y) {
            for (int x = file->left() + 2; x < file->right() - 2; ++x) {
                const uint32_t pixel = fixture.bitmap.pixel(x, y);
                // Blended glyph edges lie between the fill and the text colour. White text
                // therefore gives only lighter pixels and black text only darker ones, and no
                // exact colour has to be known. The lowest byte, blue, stands for the whole pixel.
                lighter += (pixel & 0xFF) > (fill & 0xFF);
                darker += (pixel & 0xFF) < (fill & 0xFF);
            }
        }
        EXPECT_GT(c.white ? lighter : darker, 0) << c.levelContrast;
        EXPECT_EQ(c.white ? darker : lighter, 0) << c.levelContrast;
    }
}

TEST(PaintText, NamesOutsideAsciiAreDrawnAndClipped) {
    // The root's borders leave the file 56 by 40 pixels, and its text area is 52 across. The name
    // below contains two-byte and three-byte UTF-8 sequences.
    PaintFixture fixture(60, 44);
    TTreeMapNode* file =
        fixture.addFile(fixture.root, "\xC3\xA9t\xC3\xA9 r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC", 100);
    fixture.layoutAndPaint();
    const uint32_t fill = fixture.fillOf(file);
    const int w = file->right() - file->left() - 4;
    EXPECT_GT(inkIn(fixture.bitmap,
                    {file->left() + 2, file->top() + 2, file->left() + 2 + w, file->bottom() - 2}, fill),
              0);
    // Wider than the element: nothing spills over the outline on either side.
    for (int y = file->top() + 1; y < file->bottom() - 1; ++y) {
        EXPECT_EQ(fixture.bitmap.pixel(file->right() - 1, y), fixture.outlineOf(file)) << y;
        // The text area ends at column right - 3. Column right - 2 is the gap before the outline,
        // so it has to keep the plain fill over the whole height.
        EXPECT_EQ(fixture.bitmap.pixel(file->right() - 2, y), fill) << y;
    }
}

TEST(RenderTreeMap, OnePathForScreenAndFilesWithAndWithoutLayout) {
    // The function every repaint and every saved picture goes through. VOLUSCOPE_SAMPLE_PNG
    // names a file to keep the picture in, for a person to look at.
    PaintFixture fixture(640, 400, "/data");
    fixture.settings.fileGroups = defaultFileGroups();
    fixture.settings.rebuildColorRamps();
    TTreeMapNode* docs = fixture.addFolder(fixture.root, "docs");
    TTreeMapNode* media = fixture.addFolder(fixture.root, "media");
    TTreeMapNode* photos = fixture.addFolder(media, "photos");
    for (int i = 0; i < 12; ++i) {
        fixture.addFile(photos, "IMG_" + std::to_string(1000 + i) + ".jpg", 3000000 + i * 250000);
    }
    TTreeMapNode* movie = fixture.addFile(media, "holiday.mkv", 40000000);
    fixture.addFile(media, "song.mp3", 6000000);
    for (int i = 0; i < 8; ++i) {
        fixture.addFile(docs, "report-" + std::to_string(i) + ".txt", 800000 + i * 300000);
    }
    fixture.addFile(fixture.root, "archive.zip", 20000000);
    fixture.addFile(fixture.root, "r\xC3\xA9sum\xC3\xA9.pdf", 900000);
    docs->getNode()->setTags(4, false);
    movie->getNode()->setTags(1, false);
    // One filter serves every render below, so it has to outlive them all: the view only points at
    // it.
    const TFilterEngine filter("\\photos");
    fixture.view.filter = &filter;
    fixture.view.fileClasses = true;
    fixture.view.selection = movie;
    fixture.view.hover = photos->childAt(0);
    // The time is taken once and passed to every render. The photo changed 100 ms before it then
    // glows equally each time; with a fresh time the pictures compared below could differ.
    const uint32_t now = PaintFixture::quietNow();
    photos->childAt(3)->setChangeTick(now - 100);
    // Collects the pixels row by row, so (x, y) is found at y x width + x. The shadow check below
    // indexes the saved picture that way.
    const auto pixels = [&fixture] {
        std::vector<uint32_t> all;
        for (int y = 0; y < fixture.bitmap.height(); ++y) {
            for (int x = 0; x < fixture.bitmap.width(); ++x) {
                all.push_back(fixture.bitmap.pixel(x, y));
            }
        }
        return all;
    };
    fixture.bitmap.fill(0xFF123456);
    EXPECT_EQ(renderTreeMap(fixture.view, *fixture.root, fixture.bitmap, 3, true, now, fixture.settings), 3);
    const std::vector<uint32_t> picture = pixels();
    EXPECT_EQ(std::count(picture.begin(), picture.end(), 0xFF123456u), 0) << "the whole bitmap is drawn";

    // Without layout: the same picture from the last layout, whatever the bitmap held.
    fixture.bitmap.fill(0xFF654321);
    // Without a layout the call answers 0 instead of 3. The bitmap is filled with another marker
    // colour first, so the old picture cannot pass for a new one.
    EXPECT_EQ(renderTreeMap(fixture.view, *fixture.root, fixture.bitmap, 3, false, now, fixture.settings), 0);
    EXPECT_EQ(pixels(), picture);

    // The selection's drop shadow falls on its neighbours, outside its own rectangle.
    fixture.view.selection = nullptr;
    // Drawn again without a selection but from the same rectangles, so a pixel outside the movie
    // that differs from the first picture can only be due to its shadow.
    renderTreeMap(fixture.view, *fixture.root, fixture.bitmap, 3, false, now, fixture.settings);
    int shadowed = 0;
    for (int y = 0; y < fixture.bitmap.height(); ++y) {
        for (int x = 0; x < fixture.bitmap.width(); ++x) {
            const bool inside =
                x >= movie->left() && x < movie->right() && y >= movie->top() && y < movie->bottom();
            const size_t index = static_cast<size_t>(y * fixture.bitmap.width() + x);
            // Pixels inside the movie are skipped because its fill changes as well once it is no
            // longer selected.
            shadowed += !inside && fixture.bitmap.pixel(x, y) != picture[index] ? 1 : 0;
        }
    }
    EXPECT_GT(shadowed, 0);
    fixture.view.selection = movie;
    // The selection is restored and drawn once more, so that a picture saved below shows it with
    // its shadow.
    renderTreeMap(fixture.view, *fixture.root, fixture.bitmap, 3, false, now, fixture.settings);

    // An unset and an empty variable both mean that nothing is saved. Once a name is given, a
    // failed save fails the test.
    if (const char* wanted = std::getenv("VOLUSCOPE_SAMPLE_PNG"); wanted && *wanted) {
        ASSERT_TRUE(fixture.bitmap.savePng(wanted));
    }
}
