// The tooltip's lines for real scanned elements, the middle shortening and the placement.
#include "view/tooltipText.h"

#include "cache/dataCache.h"
#include "config/config.h"
#include "support/recordingViewHost.h"
#include "support/tempMount.h"
#include "support/tempTree.h"
#include "support/treeMapPaths.h"
#include "treemap/treeMapNode.h"
#include "util/treeLock.h"
#include "view/viewCore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace voluscope;
using voluscope::testing::childNamed;
using voluscope::testing::RecordingViewHost;
using voluscope::testing::TempTree;

namespace {

// Every character is 10 pixels wide (bytes counted: the tests use ASCII).
int tenPerCharacter(std::string_view text) {
    // The cast is to the measuring function's int; 10 pixels a byte keeps the expected widths easy
    // to work out, so 45 bytes measure 450.
    return static_cast<int>(text.size()) * 10;
}
int twelveHigh(std::string_view) {
    return 12;
}

} // namespace

// Scans a real tree, then asks tooltipLinesFor for the lines of single elements, with no window
// involved. The positions stay fixed: 0 name, 1 size, 2 path, 3 shares, 4 double click hint, 5
// modified, 6 accessed. A line with nothing to tell is an empty string, so the others do not move
// up.
TEST(TooltipText, LinesOfFilesAndFolders) {
    TempTree tree;
    tree.makeFile("docs/plain.txt", 4096);
    tree.makeFile("docs/tiny.txt", 1);
    // 12 KiB with three names: each carries a third.
    const std::string linked = tree.makeFile("docs/linked", 3 * 4096);
    voluscope::testing::makeHardLink(linked, tree.path("docs/linked-too"));
    voluscope::testing::makeHardLink(linked, tree.path("other/linked-elsewhere"));
    // Asked of the file system rather than written down: how much a file of one byte occupies
    // depends on where the temporary tree lies.
    const int64_t tinyOnDisk = voluscope::testing::allocatedBytes(tree.path("docs/tiny.txt"));
    TDataCache cache;
    RecordingViewHost host;
    auto view = std::make_unique<TViewCore>(tree.root(), "", "", cache, host);
    ASSERT_TRUE(view->startSurveying());
    // The scan runs on its own thread and needs the write lock to add elements, so the wait comes
    // before the read lock below. Taking that lock first would leave the scan stuck and the wait
    // without an end.
    ASSERT_TRUE(host.waitUntil([&] { return !view->isMasterScanning(); }));

    // Held to the end of the test, so that the watch thread cannot change or release the nodes
    // whose pointers are used below. Declared after the view, it is released before the view is
    // destroyed.
    const TReadGuard read(cache);
    TTreeMapNode* docs = childNamed(view->root(), "docs");
    ASSERT_NE(docs, nullptr);
    TConfig settings;
    settings.showFileTooltipDateTime = false;
    settings.showFileTooltipAge = false;

    const TTooltipLines plain = tooltipLinesFor(*childNamed(docs, "plain.txt"), view->focus(), settings);
    EXPECT_EQ(plain[0], "plain.txt");
    EXPECT_EQ(plain[1], "4Kb") << "size and disk size agree: one size";
    EXPECT_EQ(plain[4], "") << "both date settings off: no dates";

    EXPECT_EQ(tooltipLinesFor(*docs, view->focus(), settings)[4], "(Double click to zoom)");

    // A folder root knows what every file occupies too.
    EXPECT_EQ(tooltipLinesFor(*childNamed(docs, "tiny.txt"), view->focus(), settings)[1],
              "1b [" + formatSizeText(tinyOnDisk) + " on disk]");
    // The file's 12288 bytes are split over its three names, 12288 / 3 = 4096 each. Size and disk
    // size then agree on a file system that allocates exactly 12 KiB, and a single figure is
    // shown.
    const TTooltipLines link = tooltipLinesFor(*childNamed(docs, "linked-too"), view->focus(), settings);
    EXPECT_EQ(link[1], "4Kb (3 hard links)") << "the sizes are this name's share";
    EXPECT_EQ(link[4], "");
    // Two of the three names and two plain files.
    const int64_t plainOnDisk = voluscope::testing::allocatedBytes(tree.path("docs/plain.txt"));
    // The third name lies in "other", so docs counts 4096 + 1 + 2 * 4096 = 12289 bytes. The two
    // figures differ because the file of one byte occupies more than it holds.
    EXPECT_EQ(tooltipLinesFor(*docs, view->focus(), settings)[1],
              formatSizeText(4096 + 1 + 2 * 4096) + " [" +
                  formatSizeText(plainOnDisk + tinyOnDisk + 2 * 4096) + " on disk]");

    settings.showFileTooltipAge = true;
    const TTooltipLines ages = tooltipLinesFor(*childNamed(docs, "plain.txt"), view->focus(), settings);
    // rfind with position 0 can match only at the very start, which makes it a prefix test; the
    // age itself depends on the clock and is left open.
    EXPECT_EQ(ages[5].rfind("Modified: ", 0), 0u);
    EXPECT_EQ(ages[5].find('/'), std::string::npos) << "ages only, no dates: " << ages[5];
    EXPECT_EQ(ages[6].rfind("Accessed: ", 0), 0u);
}

// Where an element lives and what share it takes, and what a double click does on the focus.
TEST(TooltipText, PathSharesAndTheFocusHint) {
    TempTree tree;
    tree.makeFile("photos/2019/a.jpg", 3 * 4096);
    tree.makeFile("photos/2019/b.jpg", 4096);
    tree.makeFile("notes.txt", 4 * 4096);
    TDataCache cache;
    RecordingViewHost host;
    auto view = std::make_unique<TViewCore>(tree.root(), "", "", cache, host);
    ASSERT_TRUE(view->startSurveying());
    ASSERT_TRUE(host.waitUntil([&] { return !view->isMasterScanning(); }));
    TConfig settings;
    settings.showFileTooltipDateTime = false;
    settings.showFileTooltipAge = false;

    const TReadGuard read(cache);
    TTreeMapNode* photos = childNamed(view->root(), "photos");
    TTreeMapNode* year = childNamed(photos, "2019");
    ASSERT_NE(year, nullptr);
    const TTreeMapNode* a = childNamed(year, "a.jpg");
    const auto onDisk = [&](const char* relative) {
        return voluscope::testing::allocatedBytes(tree.path(relative));
    };
    // The root's disk size is expected to be that of its files alone. With 4 KiB blocks it is
    // 12288 + 4096 + 16384 = 32768: a.jpg takes 75% of its folder and 37.5% of the root.
    const int64_t all = onDisk("photos/2019/a.jpg") + onDisk("photos/2019/b.jpg") + onDisk("notes.txt");
    // Element and focus vary separately, because the same folder offers to zoom in under the
    // root's focus and to go up when it is the focus itself. An element directly below the root
    // gets one share, its folder being the root. The root has neither path nor share, and keeps
    // the zoom hint even as the focus.
    const struct {
        const TTreeMapNode* element;
        const TTreeMapNode* focus;
        std::string path;
        std::string share;
        std::string hint;
    } cases[] = {
        {a, view->root(), "Path: photos/2019/a.jpg",
         shareText(onDisk("photos/2019/a.jpg"), year->getDiskSize()) + " of its folder, " +
             shareText(onDisk("photos/2019/a.jpg"), all) + " of the root",
         ""},
        {childNamed(view->root(), "notes.txt"), view->root(), "Path: notes.txt",
         shareText(onDisk("notes.txt"), all) + " of the root", ""},
        {year, view->root(), "Path: photos/2019",
         shareText(year->getDiskSize(), photos->getDiskSize()) + " of its folder, " +
             shareText(year->getDiskSize(), all) + " of the root",
         "(Double click to zoom)"},
        {year, year, "Path: photos/2019",
         shareText(year->getDiskSize(), photos->getDiskSize()) + " of its folder, " +
             shareText(year->getDiskSize(), all) + " of the root",
         "(Double click to go up)"},
        {view->root(), view->root(), "", "", "(Double click to zoom)"},
    };
    for (const auto& c : cases) {
        const TTooltipLines lines = tooltipLinesFor(*c.element, c.focus, settings);
        EXPECT_EQ(lines[2], c.path) << lines[0];
        EXPECT_EQ(lines[3], c.share) << lines[0];
        EXPECT_EQ(lines[4], c.hint) << lines[0];
    }
    // The expected shares above are built with shareText itself, so this makes sure that a
    // percentage really stands in the line.
    const TTooltipLines shares = tooltipLinesFor(*a, view->root(), settings);
    EXPECT_NE(shares[3].find('%'), std::string::npos);
}

TEST(TooltipText, SharesAndReadableSecondaryText) {
    // One decimal, dropped when the share is whole: 2 of 3 gives 66.7%, 8 of 8 gives 100%. A tiny
    // part that is not zero reads "<0.1%" instead of 0%, and a whole of 0 gives 0% without a
    // division.
    const struct {
        int64_t part, whole;
        const char* text;
    } shares[] = {{1, 8, "12.5%"}, {0, 8, "0%"}, {1, 100000, "<0.1%"},
                  {8, 8, "100%"},  {1, 0, "0%"}, {2, 3, "66.7%"}};
    for (const auto& share : shares) {
        EXPECT_EQ(shareText(share.part, share.whole), share.text) << share.part << "/" << share.whole;
    }
    // Black on white is the largest ratio there is, (1 + 0.05) / (0 + 0.05) = 21. The grey in the
    // next check falls just short of the 4.5 asked for below.
    EXPECT_NEAR(contrastRatio(0x000000, 0xFFFFFF), 21.0, 0.01);
    EXPECT_NEAR(contrastRatio(0x777777, 0xFFFFFF), 4.48, 0.01);
    // Light grey on a pale yellow tooltip is too faint: darkened towards the black text.
    const uint32_t faint = 0xA0A0A0;
    const uint32_t paleYellow = 0xFFFFDC;
    // Without this the checks below would prove nothing: a colour that is readable already comes
    // back unchanged.
    ASSERT_LT(contrastRatio(faint, paleYellow), 4.5);
    // The arguments are background, text colour and wanted colour. Returning the black text colour
    // itself would pass the lower bound but break the upper one, so the two bounds together ask
    // for the smallest shift that reads well.
    const uint32_t readable = readableSecondaryColor(paleYellow, 0x000000, faint);
    EXPECT_GE(contrastRatio(readable, paleYellow), 4.5);
    EXPECT_LT(contrastRatio(readable, paleYellow), 6.0) << "no darker than it needs to be";
    // A dark theme: grey on near black, lightened towards the white text.
    EXPECT_GE(contrastRatio(readableSecondaryColor(0x202020, 0xFFFFFF, 0x505050), 0x202020), 4.5);
    // A colour that reads well already is kept.
    EXPECT_EQ(readableSecondaryColor(0xFFFFFF, 0x000000, 0x555555), 0x555555u);
}

TEST(TooltipText, ASizeThatDiffersOnDiskShowsBoth) {
    // A file of 5000 bytes occupies two 4 KiB pages of a tmpfs (a drive root).
    voluscope::testing::TempMount mount;
    if (!mount.mounted()) {
        GTEST_SKIP() << "no right to mount a file system of the test's own";
    }
    std::FILE* file = std::fopen((mount.path() + "/odd.bin").c_str(), "w");
    ASSERT_NE(file, nullptr);
    const std::string bytes(5000, 'x');
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Closing writes out what stdio still buffers, so the scan started below finds all 5000 bytes.
    std::fclose(file);
    TDataCache cache;
    RecordingViewHost host;
    auto view = std::make_unique<TViewCore>(mount.path(), "", "", cache, host);
    ASSERT_TRUE(view->startSurveying());
    ASSERT_TRUE(host.waitUntil([&] { return !view->isMasterScanning(); }));
    const TReadGuard read(cache);
    const TTreeMapNode* odd = childNamed(view->root(), "odd.bin");
    ASSERT_NE(odd, nullptr);
    // Makes sure the file really has two different figures; with equal ones the tooltip would show
    // a single size.
    ASSERT_NE(odd->getSizeText(), odd->getDiskSizeText());
    EXPECT_EQ(tooltipLinesFor(*odd, view->focus(), TConfig())[1],
              odd->getSizeText() + " [" + odd->getDiskSizeText() + " on disk]");
}

TEST(TooltipText, ALongNameIsCutInItsMiddle) {
    const std::string name = "a-very-long-file-name-that-goes-on-and-on.txt"; // 45 characters
    const std::string cut = shortenInMiddle(name, 200, tenPerCharacter);
    // 200 pixels hold 20 characters, ten from each end. The limit covers the kept text only: with
    // its three dots the result is 23 characters, 230 pixels wide.
    EXPECT_EQ(cut, "a-very-lon...and-on.txt");
    EXPECT_LE(tenPerCharacter(cut) - 30, 200) << "fits without the dots";
    EXPECT_EQ(shortenInMiddle("short.txt", 200, tenPerCharacter), "short.txt");
    // Multi-byte characters are never split.
    const std::string accents = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"; // six e-acute
    // Six characters of two bytes measure 120 pixels, over the limit of 80. Four fit, two from
    // each end, and each keeps both of its bytes.
    const std::string cutAccents = shortenInMiddle(accents, 80, tenPerCharacter);   // 20 per character
    EXPECT_EQ(cutAccents, "\xC3\xA9\xC3\xA9...\xC3\xA9\xC3\xA9");

    // The hint has 22 characters, 220 pixels, which is more than the 100 passed in, so the name
    // may keep 220 pixels plus its dots. Empty lines take no height: three lines are left, 3 * 12
    // + 8 = 44.
    TTooltipLines lines{name, "1.0Mb", "", "", "(Double click to zoom)", "", ""};
    const TTooltipLayout layout = layoutTooltip(lines, 100, tenPerCharacter, twelveHigh);
    EXPECT_LE(tenPerCharacter(layout.lines[0]) - 30, 220) << "the widest other line sets the limit";
    EXPECT_EQ(layout.height, 3 * 12 + 8);
    EXPECT_EQ(layout.width, tenPerCharacter(layout.lines[0]) + 8);
}

// The tooltip goes 20 pixels below the pointer. Where it would pass the right edge it ends at the
// pointer: 750 + 100 > 800 gives x = 750 - 100 = 650. Where it would pass the bottom it ends 10
// above: 560 + 20 + 50 > 600 gives y = 560 - 50 - 10 = 500. In the last check neither 120 + 500
// nor 100 - 500 fits, so y becomes 0 and x moves to 300 + 20, off the pointer.
TEST(TooltipText, PlacementNextToThePointer) {
    struct Case {
        const char* where;
        int x, y;
        TTooltipPlace place;
    };
    // A 100 x 50 tooltip in a 800 x 600 drawing area.
    const Case cases[] = {
        {"below the pointer", 100, 100, {100, 120}},
        {"left of it near the right edge", 750, 100, {650, 120}},
        {"above it near the bottom edge", 100, 560, {100, 500}},
        {"above and left near the bottom-right corner", 750, 560, {650, 500}},
        {"right of it when it would cover it at the top", 750, 30, {650, 50}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(placeTooltip(c.x, c.y, 100, 50, 800, 600), c.place) << c.where;
    }
    // A tall tooltip at the top near the bottom: pushed to the top and right of the pointer.
    EXPECT_EQ(placeTooltip(300, 100, 100, 500, 800, 600), (TTooltipPlace{320, 0}));
}
