// The filter's change terms: grown>/shrunk> bounds with the size terms' subjects and units,
// :new, :grown... and :change: lists with the tag terms' rules, their errors, the refusal
// without a comparison, and the verdicts on a tree held against an earlier one.
#include "filter/filterEngine.h"
#include "model/fileSystemNode.h"
#include "model/ncduReader.h"
#include "model/scanComparison.h"
#include "support/recordingProxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace voluscope;

namespace {

// The kind's numeric value is the bit position, so only values 0 to 7 fit; a higher one would be
// lost in the cast to eight bits and the mask would be 0.
constexpr uint8_t bit(TChangeKind kind) {
    return static_cast<uint8_t>(1U << static_cast<unsigned>(kind));
}

// Members are destroyed in reverse order, so the tree in root goes before the proxy it was loaded
// with. Keep the proxy declared first.
struct Loaded {
    voluscope::testing::RecordingProxy proxy;
    TRootNodePtr root;
};

// Takes comma-separated ncdu file objects and wraps them in a header and one root folder "/r". The
// holder is allocated before loading, so the proxy handed to the loader keeps its address when the
// result is returned.
std::shared_ptr<Loaded> load(const std::string& entries) {
    auto loaded = std::make_shared<Loaded>();
    TNcduLoad result =
        loadNcduText(R"([1,2,{"progname":"voluscope"},[{"name":"/r"},)" + entries + "]]", loaded->proxy);
    EXPECT_EQ(result.error, "");
    loaded->root = std::move(result.root);
    return loaded;
}

// Both trees are equal, since compiling a term only needs some comparison to exist. The statics
// are built on the first call and live on, and the earlier tree's owner is passed along with its
// root.
std::shared_ptr<const TScanComparison> someComparison() {
    static const auto earlier = load(R"({"name":"f","dsize":1})");
    static const auto current = load(R"({"name":"f","dsize":1})");
    static const auto comparison = TScanComparison::compare(*current->root, *earlier->root, earlier);
    return comparison;
}

TEST(FilterChangeTerms, BoundsAndWordsCompileLikeSizeAndTagTerms) {
    const struct {
        std::string text;
        // A bound of -1 means that no term set it. The cases fill these fields by position, so a
        // new field in the middle would shift the values of each case.
        int64_t minGrowth = -1, maxGrowth = -1, minShrinkage = -1, maxShrinkage = -1;
        uint8_t required = 0, excluded = 0;
        std::vector<std::string> errors = {};
    } cases[] = {
        {"grown>100mb", 100 << 20},
        {"Grown > 2 kb", 2048},
        {"g<1gb", -1, 1 << 30},
        {"grw>5b;grown>7b", 5},
        {"shrunk>1tb", -1, -1, int64_t{1} << 40},
        {"sh<3kb", -1, -1, -1, 3072},
        // "s" stays the logical size and "d" the disk size: no change term.
        {"s>1mb"},
        {"d>1mb"},
        {":new", -1, -1, -1, -1, bit(TChangeKind::added)},
        {"|:n", -1, -1, -1, -1, 0, bit(TChangeKind::added)},
        {":shrink", -1, -1, -1, -1, bit(TChangeKind::shrunk)},
        {":change:new+grown-unchanged", -1, -1, -1, -1, bit(TChangeKind::added) | bit(TChangeKind::grown),
         bit(TChangeKind::unchanged)},
        {"|:changes:same,sh", -1, -1, -1, -1, 0, bit(TChangeKind::unchanged) | bit(TChangeKind::shrunk)},
        {":change:purple+new",
         -1,
         -1,
         -1,
         -1,
         bit(TChangeKind::added),
         0,
         {"Bad change specifier (new, grown, shrunk...)"}},
        // A size term's faults: no unit, or a unit of ages.
        {"grown>5", -1, -1, -1, -1, 0, 0, {"Bad size or date specifier"}},
        {"g>5d", -1, -1, -1, -1, 0, 0, {"Bad size or date specifier"}},
    };
    // For example, "grw>5b;grown>7b" leaves minGrowth at 5 because the first term wins, and
    // "g<1gb" sets only maxGrowth, to 1 << 30.
    for (const auto& c : cases) {
        const TFilterEngine filter(c.text, someComparison());
        EXPECT_EQ(filter.minGrowth(), c.minGrowth) << c.text;
        EXPECT_EQ(filter.maxGrowth(), c.maxGrowth) << c.text;
        EXPECT_EQ(filter.minShrinkage(), c.minShrinkage) << c.text;
        EXPECT_EQ(filter.maxShrinkage(), c.maxShrinkage) << c.text;
        EXPECT_EQ(filter.requiredChanges(), c.required) << c.text;
        EXPECT_EQ(filter.excludedChanges(), c.excluded) << c.text;
        // The whole list is compared, so an extra error fails too. ":change:purple+new" shows that
        // one bad word does not void its term: added is still required beside the single error.
        EXPECT_EQ(filter.getErrors(), c.errors) << c.text;
    }
    // Single words that are tag words stay tags; unknown single words stay name masks.
    EXPECT_EQ(TFilterEngine(":g").requiredTags(), 4);
    // An abbreviation may not be longer than its word, so ":newest" is no form of "new" and
    // becomes a mask with its colon.
    EXPECT_EQ(TFilterEngine(":newest").nameMasks(), std::vector<std::string>{":newest"});
    EXPECT_EQ(TFilterEngine("new").nameMasks(), std::vector<std::string>{"new"});
}

TEST(FilterChangeTerms, WithoutAComparisonChangeTermsAreRefused) {
    for (const char* text : {"grown>1mb", "shrunk<1kb", ":new", ":change:grown", "|:unchanged"}) {
        const TFilterEngine filter(text);
        // A refused change term still counts as use of changes, so both answers must hold for the
        // same filter.
        EXPECT_TRUE(filter.usesChanges()) << text;
        EXPECT_EQ(filter.getErrors(), std::vector<std::string>{std::string(kChangeTermsNeedComparison)})
            << text;
    }
    // The counterpart: size, tag and name terms need no comparison and must not raise the refusal.
    EXPECT_FALSE(TFilterEngine(">1mb;:red;*.txt").usesChanges());
    EXPECT_TRUE(TFilterEngine(">1mb;:red;*.txt").getErrors().empty());
}

// By disk size, "grew" gains 2900 bytes, "shrank" loses 4000 and "added" counts as growth by its
// full 2048. "gone" has no node in the current tree, so it can't appear in a result.
TEST(FilterChangeTerms, VerdictsOnATreeHeldAgainstAnEarlierOne) {
    const auto earlier = load(R"({"name":"same","dsize":100},{"name":"grew","dsize":100},)"
                              R"({"name":"shrank","dsize":5000},{"name":"gone","dsize":9})");
    const auto current = load(R"({"name":"same","dsize":100},{"name":"grew","dsize":3000},)"
                              R"({"name":"shrank","dsize":1000},{"name":"added","dsize":2048})");
    const auto comparison = TScanComparison::compare(*current->root, *earlier->root, earlier);
    ASSERT_TRUE(comparison);
    const struct {
        std::string text;
        std::string passing; // names of the files that pass, in tree order
    } cases[] = {
        {"", "same grew shrank added "},
        {":new", "added "},
        {":grown", "grew "},
        {"grown>2kb", "grew added "},
        {"grown>2900b", "grew "},
        {"grown<2kb", "added "},
        {"shrunk>1kb", "shrank "},
        {"shrunk>4001b", ""},
        {"|:unchanged", "grew shrank added "},
        {":change:grown+shrunk", "grew shrank "},
        {":change:-new-same", "grew shrank "},
        {":grown;a*", ""},
        {":new;a*", "added "},
    };
    const TFileModifiedAttributes plain;
    for (const auto& c : cases) {
        const TFilterEngine filter(c.text, comparison);
        ASSERT_TRUE(filter.getErrors().empty()) << c.text;
        std::string passing;
        // The loaded tree is flat, so the root's direct children are all the files there are.
        for (int32_t index = 0; index < current->root->getChildCount(); ++index) {
            const TFileSystemNode& node = *current->root->getChild(index);
            // Now and the inherited tags can be 0 because no case here has an age or tag term.
            if (filter.evaluate(node, 0, 0, plain).visible) {
                passing += std::string(node.getName()) + " ";
            }
        }
        // Bounds are inclusive: 2048 passes both "grown>2kb" and "grown<2kb". A file that did not
        // grow fails even an upper growth bound, so "same" and "shrank" are missing from the
        // latter. "shrunk>4001b" misses the loss of 4000 by one byte.
        EXPECT_EQ(passing, c.passing) << c.text;
    }
}

} // namespace
