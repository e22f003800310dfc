// Compiling filter texts: what each kind of term sets, which terms become masks, and the
// errors with their order.
#include "filter/filterConsistencyMessage.h"
#include "filter/filterEngine.h"
#include "filter/filterWords.h"
#include "platform/fileAttributes.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace voluscope;

namespace {

// The units are powers of 1024 in 64 bits; 3 * GB is 3221225472 and would not fit a signed 32-bit
// integer.
constexpr int64_t KB = 1024;
constexpr int64_t MB = 1024 * KB;
constexpr int64_t GB = 1024 * MB;
// One tick is 100 nanoseconds, so a second has ten million and kDay is 864000000000.
constexpr uint64_t kSecond = 10000000ULL; // FILETIME ticks
constexpr uint64_t kDay = 86400 * kSecond;

using Strings = std::vector<std::string>;

// What a compiled filter holds, field by field; defaults are the empty filter.
struct Compiled {
    // Name masks are held in lower case and keep a leading "|", so wanted and unwanted names share
    // one list in the order of the terms.
    Strings nameMasks;
    // Folder masks lose their backslash, and the excluded ones below also their "|", since the
    // list itself tells the two kinds apart.
    Strings folderMasks;
    Strings excludedFolderMasks;
    // Unset is -1 because 0 is a real bound: ">mb", with no digits, compiles to a minimum of 0.
    int64_t minSize = -1, maxSize = -1, minDiskSize = -1, maxDiskSize = -1;
    // Ages use 0 for unset, unlike sizes. That is why "<0d" compares equal to the empty filter.
    uint64_t minCreationAge = 0, maxCreationAge = 0, minAccessAge = 0, maxAccessAge = 0;
    uint64_t minModificationAge = 0, maxModificationAge = 0;
    // One bit per tag: red is 1, yellow 2 and blue 8, so "red+yellow" gives 3 and "3,4" gives 4 +
    // 8 = 12.
    uint8_t requiredTags = 0, excludedTags = 0;
    // Streams have flags of their own: the word "ads" stands among the attributes but sets no
    // attribute bit.
    bool requireStream = false, excludeStream = false;
    uint32_t requiredAttributes = 0, excludedAttributes = 0;
    Strings errors;

    // Compares each member. A new field must also be copied in compiled() and printed in PrintTo,
    // or it would stay at its default on both sides or be missing from failure messages.
    bool operator==(const Compiled&) const = default;
};

// Copies the filter's getters into a plain value, so that a case checks what a term leaves alone
// as well as what it sets.
Compiled compiled(const TFilterEngine& filter) {
    Compiled c;
    c.nameMasks = filter.nameMasks();
    c.folderMasks = filter.folderMasks();
    c.excludedFolderMasks = filter.excludedFolderMasks();
    c.minSize = filter.minSize();
    c.maxSize = filter.maxSize();
    c.minDiskSize = filter.minDiskSize();
    c.maxDiskSize = filter.maxDiskSize();
    c.minCreationAge = filter.minCreationAge();
    c.maxCreationAge = filter.maxCreationAge();
    c.minAccessAge = filter.minAccessAge();
    c.maxAccessAge = filter.maxAccessAge();
    c.minModificationAge = filter.minModificationAge();
    c.maxModificationAge = filter.maxModificationAge();
    c.requiredTags = filter.requiredTags();
    c.excludedTags = filter.excludedTags();
    c.requireStream = filter.requireStream();
    c.excludeStream = filter.excludeStream();
    c.requiredAttributes = filter.requiredAttributes();
    c.excludedAttributes = filter.excludedAttributes();
    c.errors = filter.getErrors();
    return c;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Compiled. The tag masks are cast to int because a uint8_t would be streamed as a character.
void PrintTo(const Compiled& c, std::ostream* out) {
    *out << "masks " << testing::PrintToString(c.nameMasks) << " folders "
         << testing::PrintToString(c.folderMasks) << " excluded "
         << testing::PrintToString(c.excludedFolderMasks) << " size [" << c.minSize << ", " << c.maxSize
         << "] disk [" << c.minDiskSize << ", " << c.maxDiskSize << "] created [" << c.minCreationAge << ", "
         << c.maxCreationAge << "] accessed [" << c.minAccessAge << ", " << c.maxAccessAge << "] modified ["
         << c.minModificationAge << ", " << c.maxModificationAge << "] tags +" << int(c.requiredTags) << " -"
         << int(c.excludedTags) << " stream +" << c.requireStream << " -" << c.excludeStream
         << " attributes +" << c.requiredAttributes << " -" << c.excludedAttributes << " errors "
         << testing::PrintToString(c.errors);
}

// The messages are turned into strings here so that the cases can list them directly in a Strings.
const std::string kBadSize(kBadSizeOrDateSpecifier);
const std::string kBadTag(kBadTagSpecifier);
const std::string kBadAttribute(kBadAttributeSpecifier);

// Starts from the empty filter and lets the lambda set only the fields a case expects. Whatever
// else a term touches then shows up as a difference.
Compiled with(auto change) {
    Compiled c;
    change(c);
    return c;
}

} // namespace

// Without a subject, the unit decides what is bounded: ">1mb" is the disk size and ">5d" the
// modification age. The same holds for "c", which is the disk size in "c>1mb" but the creation age
// in "c>1month".
TEST(FilterCompileTest, Table) {
    struct Case {
        std::string text;
        Compiled expected;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {" ; ;;\t; ", {}},
        {"*.jpg; *.PNG ;|*.exe", with([](Compiled& c) {
             // Blanks around a term are trimmed and its letters lowered, but the bar stays, as it
             // marks the mask as negative.
             c.nameMasks = {"*.jpg", "*.png", "|*.exe"};
         })},
        // Sizes: the first term wins; subjects and their abbreviations.
        {">1mb;>2mb", with([](Compiled& c) { c.minDiskSize = MB; })},
        {"<2mb;>1kb", with([](Compiled& c) { c.maxDiskSize = 2 * MB, c.minDiskSize = KB; })},
        {"s>1mb", with([](Compiled& c) { c.minSize = MB; })},
        {"size<10b", with([](Compiled& c) { c.maxSize = 10; })},
        {"fsz>1kb", with([](Compiled& c) { c.minSize = KB; })},
        {"logical>1kb", with([](Compiled& c) { c.minSize = KB; })},
        {"dsk>1mb", with([](Compiled& c) { c.minDiskSize = MB; })},
        {"c>1mb", with([](Compiled& c) { c.minDiskSize = MB; })},
        {" disksize > 3 gb ", with([](Compiled& c) { c.minDiskSize = 3 * GB; })},
        {">1tb", with([](Compiled& c) { c.minDiskSize = 1099511627776LL; })},
        {">mb", with([](Compiled& c) { c.minDiskSize = 0; })},
        // The operator nearer the start decides; the rest "1mb>2mb" has no valid unit.
        {"<1mb>2mb", with([](Compiled& c) { c.nameMasks = {"<1mb>2mb"}, c.errors = {kBadSize}; })},
        // Size terms that fail after their subject was accepted.
        {">5", with([](Compiled& c) { c.nameMasks = {">5"}, c.errors = {kBadSize}; })},
        {"d<16k", with([](Compiled& c) { c.nameMasks = {"d<16k"}, c.errors = {kBadSize}; })},
        {">1.5gb", with([](Compiled& c) { c.nameMasks = {">1.5gb"}, c.errors = {kBadSize}; })},
        {"size>", with([](Compiled& c) { c.nameMasks = {"size>"}, c.errors = {kBadSize}; })},
        {"d>5d", with([](Compiled& c) { c.nameMasks = {"d>5d"}, c.errors = {kBadSize}; })},
        // Ages.
        {">5d", with([](Compiled& c) { c.minModificationAge = 5 * kDay; })},
        {"c>1month", with([](Compiled& c) { c.minCreationAge = 30 * kDay; })},
        {"m<10s", with([](Compiled& c) { c.maxModificationAge = 10 * kSecond; })},
        {"<10m", with([](Compiled& c) { c.maxModificationAge = 600 * kSecond; })}, // minutes, not months
        {"acc>2weeks", with([](Compiled& c) { c.minAccessAge = 14 * kDay; })},
        {"cr<1y;mod>3h",
         with([](Compiled& c) { c.maxCreationAge = 365 * kDay, c.minModificationAge = 3 * 3600 * kSecond; })},
        {"<0d", {}},
        {">5second", with([](Compiled& c) { c.nameMasks = {">5second"}, c.errors = {kBadSize}; })},
        {">5minute", with([](Compiled& c) { c.nameMasks = {">5minute"}, c.errors = {kBadSize}; })},
        // Not size or age subjects: masks without error; "a" abbreviates "accessed".
        {"foo>bar", with([](Compiled& c) { c.nameMasks = {"foo>bar"}; })},
        {"|>10mb", with([](Compiled& c) { c.nameMasks = {"|>10mb"}; })},
        {"a<b", with([](Compiled& c) { c.nameMasks = {"a<b"}, c.errors = {kBadSize}; })},
        // Errors are listed from the last term to the first.
        {">5;:tag:purple;:attr:x", with([](Compiled& c) {
             // Only the failed size term stays behind as a name mask. A bad word after ":tag:" or
             // ":attr:" leaves an error and no mask.
             c.nameMasks = {">5"}, c.errors = {kBadAttribute, kBadTag, kBadSize};
         })},
        // Tags.
        {":red", with([](Compiled& c) { c.requiredTags = 1; })},
        {":tag:red", with([](Compiled& c) { c.requiredTags = 1; })},
        {":tag:red+yellow", with([](Compiled& c) { c.requiredTags = 3; })},
        {":tag:r+y", with([](Compiled& c) { c.requiredTags = 3; })},
        {": tags: 3,4", with([](Compiled& c) { c.requiredTags = 12; })},
        {":a", with([](Compiled& c) { c.requiredTags = 15; })},
        {"|:red", with([](Compiled& c) { c.excludedTags = 1; })},
        {":tag:-red", with([](Compiled& c) { c.excludedTags = 1; })},
        {"|:tag:red-blue", with([](Compiled& c) { c.excludedTags = 1, c.requiredTags = 8; })},
        {":tag:red +yellow", with([](Compiled& c) { c.requiredTags = 2, c.errors = {kBadTag}; })},
        {":tag:red+ yellow", with([](Compiled& c) { c.requiredTags = 3; })},
        {":tag:purple", with([](Compiled& c) { c.errors = {kBadTag}; })},
        {":purple", with([](Compiled& c) { c.nameMasks = {":purple"}; })},
        {":red+yellow", with([](Compiled& c) { c.nameMasks = {":red+yellow"}; })},
        {":tag:", {}},
        // Attributes.
        {":attr:a+h-s", with([](Compiled& c) {
             // The list splits into "a", "+h" and "-s"; a part with no sign counts as required,
             // and a minus moves its bit to the excluded set.
             c.requiredAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN;
             c.excludedAttributes = FILE_ATTRIBUTE_SYSTEM;
         })},
        {":attr:a,h,-s", with([](Compiled& c) {
             // With commas the parts are "a", "h" and "-s", which must give the same masks as the
             // signed form above.
             c.requiredAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN;
             c.excludedAttributes = FILE_ATTRIBUTE_SYSTEM;
         })},
        {"|:attr:a", with([](Compiled& c) { c.excludedAttributes = FILE_ATTRIBUTE_ARCHIVE; })},
        {":attr:-a", with([](Compiled& c) { c.excludedAttributes = FILE_ATTRIBUTE_ARCHIVE; })},
        {":attrs:ro+notindexed+sp+tmp+offline+crypt+compr", with([](Compiled& c) {
             // Seven abbreviated words each add one bit, so a word matched to the wrong attribute
             // would change the sum.
             c.requiredAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                    FILE_ATTRIBUTE_SPARSE_FILE | FILE_ATTRIBUTE_TEMPORARY |
                                    FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_ENCRYPTED |
                                    FILE_ATTRIBUTE_COMPRESSED;
         })},
        {":attr:ads", with([](Compiled& c) { c.requireStream = true; })},
        {"|:attr:alt", with([](Compiled& c) { c.excludeStream = true; })},
        {":attr:x", with([](Compiled& c) { c.errors = {kBadAttribute}; })},
        {":attr:", {}},
        {": attr:a", with([](Compiled& c) { c.nameMasks = {": attr:a"}; })}, // the prefix must be exact
        // Folder masks.
        {"\\temp", with([](Compiled& c) { c.folderMasks = {"temp"}; })},
        {"|\\progr*", with([](Compiled& c) { c.excludedFolderMasks = {"progr*"}; })},
        {"|*.exe;|*.dll;\\*temp*;|\\*windows*", with([](Compiled& c) {
             // The four terms go to three lists: the bar stays in the name masks but is cut from
             // "|\\*windows*", whose list already says that it excludes.
             c.nameMasks = {"|*.exe", "|*.dll"};
             c.folderMasks = {"*temp*"};
             c.excludedFolderMasks = {"*windows*"};
         })},
        {"\\A;\\B", with([](Compiled& c) {
             // Several folder masks add up, unlike size terms, where a second one for the same
             // bound is ignored.
             c.folderMasks = {"a", "b"};
         })},
        // The quick help's example.
        {"*.JPG;>100KB;>2Weeks", with([](Compiled& c) {
             c.nameMasks = {"*.jpg"};
             // Both terms are a bare ">", yet they do not compete: the size unit sets 100 * 1024 =
             // 102400 bytes, the age unit 14 days.
             c.minDiskSize = 100 * KB;
             c.minModificationAge = 14 * kDay;
         })},
        // Numbers beyond 64 bits saturate instead of wrapping round.
        {">99999999999999999999999tb", with([](Compiled& c) { c.minDiskSize = INT64_MAX; })},
        {">99999999999999999999y", with([](Compiled& c) { c.minModificationAge = UINT64_MAX; })},
    };
    for (const Case& c : cases) {
        // A failed case is reported with its text and the loop goes on, so one run shows all the
        // failing terms.
        EXPECT_EQ(compiled(TFilterEngine(c.text)), c.expected) << "filter text: " << c.text;
    }
}

// Terms for sizes, tags and attributes do not count as masks; name masks and both kinds of folder
// mask do.
TEST(FilterCompileTest, Queries) {
    EXPECT_TRUE(TFilterEngine("").hasNoMasks());
    EXPECT_TRUE(TFilterEngine(">1mb;:red;:attr:h").hasNoMasks());
    EXPECT_FALSE(TFilterEngine("*.txt").hasNoMasks());
    EXPECT_FALSE(TFilterEngine("\\temp").hasNoMasks());
    EXPECT_FALSE(TFilterEngine("|\\temp").hasNoMasks());

    EXPECT_TRUE(TFilterEngine(":red").usesTags());
    // An excluded tag is a use of tags too, as its verdict also depends on them.
    EXPECT_TRUE(TFilterEngine("|:blue").usesTags());
    EXPECT_FALSE(TFilterEngine("*.txt;:attr:h").usesTags());

    EXPECT_TRUE(TFilterEngine("\\temp").hasFolderMasks());
    // Only including folder masks count here, though the same text makes hasNoMasks() false above.
    EXPECT_FALSE(TFilterEngine("|\\temp").hasFolderMasks());
}

TEST(FilterCompileTest, MaskQueries) {
    // A name needs one matching positive mask and no matching negative one: "a.jpg" fits "*.jpg"
    // but falls to "|a*", whatever the order.
    const TFilterEngine names("*.jpg;*.png;|a*");
    EXPECT_TRUE(names.matchesNameMasks("b.jpg"));
    EXPECT_TRUE(names.matchesNameMasks("B.PNG"));
    EXPECT_FALSE(names.matchesNameMasks("a.jpg"));
    EXPECT_FALSE(names.matchesNameMasks("b.gif"));

    // With no positive mask there is nothing a name must fit, so all but the excluded names pass.
    const TFilterEngine onlyNegative("|*.tmp");
    EXPECT_TRUE(onlyNegative.matchesNameMasks("notes.txt"));
    EXPECT_FALSE(onlyNegative.matchesNameMasks("X.TMP"));

    // Lowercasing must reach beyond ASCII: the name's capital É is the bytes C3 89, the mask's é
    // C3 A9.
    const TFilterEngine accented("\xC3\xA9t\xC3\xA9*");               // été*
    EXPECT_TRUE(accented.matchesNameMasks("\xC3\x89T\xC3\x89 2024")); // ÉTÉ 2024
    // The "?" has to take a whole character, here two bytes; matching byte by byte would fail.
    EXPECT_TRUE(TFilterEngine("?.txt").matchesNameMasks("\xC3\x89.TXT"));
    // A name that is no valid UTF-8 is still matched, byte for byte.
    EXPECT_TRUE(TFilterEngine("caf\xE9*").matchesNameMasks("CAF\xE9.TXT"));
    // A byte that is not valid UTF-8 counts as one character for "?".
    EXPECT_TRUE(TFilterEngine("?.txt").matchesNameMasks("\xFF.txt"));

    // Each query looks at its own list only, so "Program Files" is reported by the excluded query
    // and plays no part in the including one.
    const TFilterEngine folders("\\temp;|\\progr*");
    EXPECT_TRUE(folders.matchesFolderMasks("Temp"));
    EXPECT_FALSE(folders.matchesFolderMasks("data"));
    EXPECT_TRUE(folders.matchesExcludedFolderMasks("Program Files"));
    EXPECT_FALSE(folders.matchesExcludedFolderMasks("temp"));

    // Without masks the two including queries say yes and the excluding one no, so an empty filter
    // hides nothing.
    const TFilterEngine none("");
    EXPECT_TRUE(none.matchesNameMasks("anything"));
    EXPECT_TRUE(none.matchesFolderMasks("anything"));
    EXPECT_FALSE(none.matchesExcludedFolderMasks("anything"));
}

TEST(FilterCompileTest, SeveralThreadsMatchWithOneFilter) {
    // Each thread lowercases names into its own buffer; a shared one would mix the names.
    const TFilterEngine filter("*.jpg;\\temp*;|\\progr*");
    // Each round makes four checks and adds 1 for each wrong answer: a missed match through the
    // "!", an unwanted match directly. A faultless run leaves 0 of a possible 80000.
    const auto judgeMany = [&filter](std::string_view matching, std::string_view other, int& wrong) {
        for (int i = 0; i < 20000; ++i) {
            wrong += !filter.matchesNameMasks(matching) + filter.matchesNameMasks(other);
            wrong += !filter.matchesFolderMasks("TEMPORARY") + filter.matchesExcludedFolderMasks("data");
        }
    };
    // Each thread has its own counter, since a shared int would itself be a data race.
    int wrongFirst = 0;
    int wrongSecond = 0;
    // std::thread copies its arguments, so the counter needs std::ref to reach the reference
    // parameter. The two threads use names of very different lengths, which makes a mixed buffer
    // likely to give a wrong verdict.
    std::thread first(judgeMany, "A Long Holiday Photo Name.JPG", "a long holiday photo name.png",
                      std::ref(wrongFirst));
    std::thread second(judgeMany, "x.jpg", "x.gif", std::ref(wrongSecond));
    // Both joins must come before the counters are read and before the filter, captured by
    // reference, goes out of scope.
    first.join();
    second.join();
    EXPECT_EQ(wrongFirst, 0);
    EXPECT_EQ(wrongSecond, 0);
}

TEST(FilterCompileTest, WordsAndCombinationLists) {
    // A sign starts a new part and stays on it, while a comma only separates and is dropped.
    EXPECT_EQ(splitCombination("a+h-s"), (Strings{"a", "+h", "-s"}));
    EXPECT_EQ(splitCombination("a,h,-s"), (Strings{"a", "h", "-s"}));
    EXPECT_EQ(splitCombination("red+yellow"), (Strings{"red", "+yellow"}));
    // Blanks after a sign are skipped, but one before it stays with the earlier word. Hence
    // ":tag:red +yellow" reports the word "red " as bad and still requires yellow.
    EXPECT_EQ(splitCombination("red +  yellow"), (Strings{"red ", "+yellow"}));
    EXPECT_EQ(splitCombination("-red"), (Strings{"-red"}));
    // A sign with nothing after it yields no part, so a half-typed list brings no error for its
    // end.
    EXPECT_EQ(splitCombination("a+"), (Strings{"a"}));
    // No parts at all means no words to check, which is why ":tag:" and ":attr:" compile to the
    // empty filter.
    EXPECT_EQ(splitCombination(""), (Strings{}));

    // The letters must occur in the word in the same order but need not be adjacent: d, s and z
    // are all found in turn in "disksize".
    EXPECT_TRUE(abbreviates("dsz", "disksize"));
    EXPECT_TRUE(abbreviates("mod", "modify"));
    EXPECT_TRUE(abbreviates("cr", "create"));
    EXPECT_TRUE(abbreviates("disksize", "disksize"));
    // A letter of the word can be used once only, and "disksize" has a single d.
    EXPECT_FALSE(abbreviates("dd", "disksize"));
    // The empty text is refused, though it would trivially fit each word; otherwise a missing word
    // would match the first one tried.
    EXPECT_FALSE(abbreviates("", "size"));
    EXPECT_FALSE(abbreviates("sizes", "size"));
}

TEST(FilterCompileTest, ConsistencyMessage) {
    EXPECT_EQ(kFilterConsistencyCaption, "Filter Consistency Check");
    // The tag error comes first because errors run from the last term to the first. Each gets its
    // own line, indented by two blanks, between the fixed opening and closing lines.
    EXPECT_EQ(filterConsistencyMessage(TFilterEngine(">5;:tag:purple").getErrors()),
              "Filter contains errors:\n"
              "  Bad tag specifier (red, blue, yellow...)\n"
              "  Bad size or date specifier\n"
              "Please check and resubmit.");
}
