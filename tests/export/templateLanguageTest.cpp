// The template language on elements of a real scanned tree: commands, conditionals, fills,
// tags and their texts, parse shapes (unmatched braces, empty groups, trailing blanks),
// script mode, and hostile templates (huge fill widths, {nest} in {nest}, 100,000 nested
// braces).
#include "export/templateLanguage.h"

#include "platform/clock.h"
#include "scannedTreeMap.h"

#include <gtest/gtest.h>

#include <memory>

using namespace voluscope;
using voluscope::testing::ScannedTreeMap;

namespace {

// The tree is scanned once and shared by the tests of this suite, since they mostly just read it.
// A test that changes an element, as the one for dates does with a.txt, changes it for those that
// run later.
class TemplateLanguageTest : public ::testing::Test {
protected:
    // The order is fixed: makeFiles() writes into the fixture's folder, and scan() sees only what
    // is there by then.
    static void SetUpTestSuite() {
        fixture = std::make_unique<ScannedTreeMap>();
        makeFiles();
        fixture->scan();
    }
    // Releases the treemap and the folder at the end of the suite, not during the destruction of
    // static objects.
    static void TearDownTestSuite() { fixture.reset(); }
    static void makeFiles() {
        const auto& tree = fixture->tree;
        tree.makeFile("a.txt", 1536);
        tree.makeFile("archive.tar.gz", 10);
        tree.makeFile(".profile", 3);
        tree.makeFile("noext", 7);
        // A file name that is itself a command. It shows that a tag's text is put in first and
        // only then examined, so {<%file%>} gives a line break.
        tree.makeFile("&br", 1);
        tree.makeFile("Sub/deep/x.dat", 5);
        // The sizes lie on both sides of the unit limits: 1,023 stays in bytes, 1,024 is "1Kb",
        // 1,048,576 is "1Mb", and 1,572,864 needs a decimal, "1.5Mb".
        tree.makeFile("sizes/s0", 0);
        tree.makeFile("sizes/s1023", 1023);
        tree.makeFile("sizes/s1024", 1024);
        tree.makeFile("sizes/s1M", 1048576);
        tree.makeFile("sizes/s1.5M", 1572864);
    }

    // Evaluates `text` for the element at `relative` (none when null) at `level`.
    static std::string evaluate(std::string_view text, const char* relative, int32_t level = 0) {
        // The counters keep their initial values. An empty path selects the root and a null
        // pointer no element; a path that does not exist is reported by find() and then also
        // evaluates without an element.
        TagContext context;
        context.element = relative ? fixture->find(relative) : nullptr;
        context.nestingLevel = level;
        return evaluateTemplate(parseTemplate(text), context);
    }

    static inline std::unique_ptr<ScannedTreeMap> fixture;
};

struct Case {
    const char* text;
    const char* element; // relative path, "" for the root, null for none
    int32_t level;
    std::string expected;
};

// Shapes must match entirely or they are plain text: the stray x in {if{a}=={b}?{c}x} makes the
// whole group print as "ifa==b?cx". Fills also cut: width 3 leaves the last three characters of
// 12345 for leftpad and the first three for rightpad. A left fill is aligned to end at the text,
// so "xy" in three places gives "yxy". An empty group disappears in parsing and leaves leftpad one
// argument short, while a fill that only evaluates to nothing is replaced by a marker, whose last
// characters are "AD*".
TEST_F(TemplateLanguageTest, EvaluatesTheLanguagesEdgeCases) {
    // An opening brace without a partner is dropped. If only spaces or nothing follow it, the text
    // before it goes too, back to the last group: "abc{" gives nothing and "{a}xyz{ " gives "a". A
    // tab counts as text here, so "abc{" with a tab keeps both. Tag names are compared exactly,
    // with case and blanks, and an unknown one becomes *BAD TAG*. A known tag with no value, such
    // as a file date on a folder, gives *VOID*, but byte counts give 0 and yes-or-no tags false.
    const Case cases[] = {
        // Commands; tags are replaced before commands are recognised.
        {"{&br}", nullptr, 0, "\r\n"},
        {"{ &br }", nullptr, 0, "\r\n"},
        {"{&BR}", nullptr, 0, "&BR"},
        {"&tab", nullptr, 0, "\t"},
        {"{&curlyop}{&curlycl}{&angleop}{&anglecl}", nullptr, 0, "{}<>"},
        {"{<%file%>}", "&br", 0, "\r\n"},
        // Conditionals: compared untrimmed and case-sensitive; both shapes of else.
        {"{if{<%isfile%>}=={true}?{yes}:{no}}", "a.txt", 0, "yes"},
        {"{if{<%isfile%>}=={true}?{yes}:{no}}", "Sub", 0, "no"},
        {"{if{<%isfile%>}=={True}?{yes}}", "a.txt", 0, ""},
        {"{if{a}!={b}?{ yes }:{no}}", nullptr, 0, " yes "},
        {"{if{a}=={a }?{yes}:{no}}", nullptr, 0, "no"},
        {"{ if {a} == {b} ? {c} }", nullptr, 0, ""},
        {" { if {a} == {b} ? {c} }", nullptr, 0, " "},
        {"{if{a}=={b}?{c}x}", nullptr, 0, "ifa==b?cx"},
        {"{if{a}=={a}?{c}:{d}{e}}", nullptr, 0, "ifa==a?c:de"},
        // Fills, with the C-style width.
        {"{leftpad{<%size%>}{ }{8}}", "a.txt", 0, "   1.5Kb"},
        {"{leftpad{12345}{0}{3}}", nullptr, 0, "345"},
        {"{rightpad{12345}{0}{3}}", nullptr, 0, "123"},
        {"{rightpad{ab}{xy}{5}}", nullptr, 0, "abxyx"},
        {"{leftpad{ab}{xy}{5}}", nullptr, 0, "yxyab"},
        {"{leftpad{7}{<%fileext%>}{4}}", "noext", 0, "AD*7"},
        {"{leftpad{7}{}{4}}", nullptr, 0, "leftpad74"},
        {"{leftpad{7}{0}{ \t+3 apples}}", nullptr, 0, "007"},
        {"{leftpad{7}{0}{-3}}", nullptr, 0, ""},
        {"{leftpad{7}{0}{x3}}", nullptr, 0, ""},
        {"{leftpad{\xc3\xa9}{\xc2\xb7}{3}}", nullptr, 0, "\xc2\xb7\xc2\xb7\xc3\xa9"},
        {"{rightpad{\xc3\xa9t\xc3\xa9}{x}{2}}", nullptr, 0, "\xc3\xa9t"},
        // Nesting.
        {"{nest{  }}<%file%>", "Sub/deep/x.dat", 2, "    x.dat"},
        {"{nest{  }}<%file%>", "Sub", 0, "Sub"},
        // Tags.
        {"<% file %>", "a.txt", 0, "*BAD TAG*"},
        {"<%%>", "a.txt", 0, "*BAD TAG*"},
        {"<%FILE%>", "a.txt", 0, "*BAD TAG*"},
        {"<%>", "a.txt", 0, "<%>"},
        {"a%>b<%file%>", "a.txt", 0, "a%>b<%file%>"},
        {"<%file%><%file%>%><%", "a.txt", 0, "a.txta.txt%><%"},
        {"<%filename%>, <%fileext%>", "archive.tar.gz", 0, "archive.tar, gz"},
        {"<%filename%>, <%fileext%>", ".profile", 0, ", profile"},
        {"<%filename%>, <%fileext%>", "noext", 0, "noext, "},
        {"<%size%>|<%sizebytes%>|<%disksizebytes%>", "sizes/s0", 0, "0b|0|0"},
        {"<%size%>", "sizes/s1023", 0, "1023b"},
        {"<%size%>", "sizes/s1024", 0, "1Kb"},
        {"<%size%>", "sizes/s1M", 0, "1Mb"},
        {"<%size%>|<%disksize%>|<%sizebytes%>", "sizes/s1.5M", 0, "1.5Mb|1.5Mb|1572864"},
        {"<%isfile%> <%isfolder%> <%iscontainer%>", "Sub", 0, "false true true"},
        {"<%isfile%> <%isfolder%> <%iscontainer%>", "a.txt", 0, "true false false"},
        {"<%containsfiles%> <%containsfolders%> <%containscontainers%>", "Sub", 0, "false true true"},
        {"<%containsfiles%> <%containsfolders%> <%containscontainers%>", "sizes", 0, "true false false"},
        {"<%containsfiles%> <%containsfolders%>", "a.txt", 0, "false false"},
        {"<%filemodifyage%>|<%filecreatedate%>|<%fileaccesstime%>", "Sub", 0, "*VOID*|*VOID*|*VOID*"},
        {"<%nestinglevel%>", "Sub/deep", 2, "2"},
        // Without an element.
        {"<%file%>|<%filename%>|<%fileext%>|<%path%>|<%pathfile%>|<%size%>|<%disksize%>", nullptr, 0,
         "*VOID*|*VOID*|*VOID*|*VOID*|*VOID*|*VOID*|*VOID*"},
        {"<%filecreatedate%>|<%filemodifytime%>|<%fileaccessage%>", nullptr, 0, "*VOID*|*VOID*|*VOID*"},
        {"<%sizebytes%>|<%disksizebytes%>", nullptr, 0, "0|0"},
        {"<%isfile%><%isfolder%><%iscontainer%><%containsfiles%><%containsfolders%><%containscontainers%>",
         nullptr, 0, "falsefalsefalsefalsefalsefalse"},
        // Parse shapes.
        {"abc{", nullptr, 0, ""},
        {"abc{   ", nullptr, 0, ""},
        {"abc{\t", nullptr, 0, "abc\t"},
        {"abc{x", nullptr, 0, "abcx"},
        {"{a}xyz{ ", nullptr, 0, "a"},
        {"}a{b}}", nullptr, 0, "}ab}"},
        {"{a}  ?  {b}", nullptr, 0, "a  ?  b"},
        {"{leftpad{1}{0}{3}}  \r\n\t", nullptr, 0, "001"},
        {"{}{{}}", nullptr, 0, ""},
        {"", nullptr, 0, ""},
    };
    // File names split at the last dot, so archive.tar.gz has the extension gz, and .profile has
    // an empty name and the extension profile.
    for (const Case& c : cases) {
        EXPECT_EQ(evaluate(c.text, c.element, c.level), c.expected)
            << "template [" << c.text << "] element " << (c.element ? c.element : "(none)");
    }
}

TEST_F(TemplateLanguageTest, PathsComeFromTheElementAndItsTreemapParent) {
    const std::string root = fixture->tree.root();
    EXPECT_EQ(evaluate("<%path%>|<%pathfile%>", "Sub/deep/x.dat"),
              root + "/Sub/deep|" + root + "/Sub/deep/x.dat");
    // The root has no treemap parent, so its <%path%> is empty, and its name is the full path it
    // was scanned from.
    EXPECT_EQ(evaluate("<%path%>|<%pathfile%>|<%file%>", ""), "|" + root + "|" + root);
}

TEST_F(TemplateLanguageTest, CountersComeFromTheContext) {
    // Each counter gets a different value, so two tags that were exchanged would show. No element
    // is set: counters come from the context alone. 4294967295 is the largest unsigned 32-bit
    // number and would print as -1 if it were treated as signed.
    TagContext context;
    context.count = 11;
    context.fileCount = 12;
    context.folderCount = 13;
    context.containerCount = 14;
    context.localCount = 1;
    context.localFileCount = 2;
    context.localFolderCount = 3;
    context.localContainerCount = 4294967295u;
    context.nestingLevel = 5;
    EXPECT_EQ(evaluateTemplate(parseTemplate("<%count%> <%filecount%> <%foldercount%> <%containercount%> "
                                             "<%localcount%> <%localfilecount%> <%localfoldercount%> "
                                             "<%localcontainercount%> <%nestinglevel%>"),
                               context),
              "11 12 13 14 1 2 3 4294967295 5");
}

TEST_F(TemplateLanguageTest, DatesTimesAndAgesOfFiles) {
    TTreeMapNode* file = fixture->find("a.txt");
    TFileSystemNode* element = file->getNode();
    // Taken once, so that the times below are offsets from the same moment.
    const uint64_t now = platform::getSystemTimeAsFileTime();
    const uint64_t second = platform::kFileTimeTicksPerSecond;
    const struct {
        uint64_t ago; // in 100-ns ticks
        const char* age;
    } ages[] = {{second / 2, "now"}, {90 * second, "1 min 30 secs"}, {34560000 * second, "1 year 1 month"}};
    for (const auto& age : ages) {
        element->setLastWriteTime(now - age.ago);
        EXPECT_EQ(evaluate("<%filemodifyage%>", "a.txt"), age.age);
    }
    // Exactly one hour and one day: a smaller unit that would be zero is left out of the text. The
    // three times get different offsets, so a tag that read the wrong one would show.
    element->setCreationTime(now - 3600 * second);
    element->setLastAccessTime(now - 86400 * second);
    EXPECT_EQ(evaluate("<%filecreateage%>|<%fileaccessage%>", "a.txt"), "1 hour|1 day");
    // The expectation uses the platform's own formatting, so it holds in whatever locale and time
    // zone the test runs.
    EXPECT_EQ(evaluate("<%filemodifydate%> <%filemodifytime%>", "a.txt"),
              platform::formatShortDate(element->getLastWriteTime()) + " " +
                  platform::formatShortTime(element->getLastWriteTime()));
    EXPECT_EQ(evaluate("<%filecreatedate%>|<%fileaccesstime%>", "a.txt"),
              platform::formatShortDate(element->getCreationTime()) + "|" +
                  platform::formatShortTime(element->getLastAccessTime()));
}

// Only a leading {script}, with nothing but blanks, tabs and breaks before it, turns the mode on,
// and its case matters. Pairs of carriage return and line feed are removed, as are tabs, but a
// lone one of the two characters stays. The text is gone through once: in "\r\t\n" the tab goes,
// and the pair this creates is kept. Breaks from {&br} survive because commands are evaluated
// after this step.
TEST_F(TemplateLanguageTest, ScriptModeDropsTheTemplatesOwnLineBreaksAndTabs) {
    const Case cases[] = {
        {"{script}\r\n{<%file%>{&br}}", "a.txt", 0, "a.txt\r\n"},
        {" \r\n\t{script}\r\n\t{<%file%>}\r\n\t{&br}\r\n", "a.txt", 0, "a.txt\r\n"},
        {"\r\n{<%file%>{&br}}\r\n", "a.txt", 0, "\r\na.txt\r\n"},
        {"{script}{a} {b}", nullptr, 0, "a b"},
        {"{script}{a}\n{b}\rc", nullptr, 0, "a\nb\rc"},
        {"{script}{a}\r\t\n{b}", nullptr, 0, "a\r\nb"},
        {"{Script}{a}", nullptr, 0, "Scripta"},
        {"x{script}{a}", nullptr, 0, "xscripta"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(evaluate(c.text, c.element, c.level), c.expected) << "template [" << c.text << "]";
    }
}

TEST_F(TemplateLanguageTest, ParsedShapes) {
    // Blanks between items stay in the text nodes; only those after the last group go.
    const TemplateNode parsed = parseTemplate(" if {a} == {b} ? {c} ");
    ASSERT_EQ(parsed.items.size(), 6u);
    EXPECT_EQ(parsed.items[0].kind, TemplateNode::Kind::text);
    EXPECT_EQ(parsed.items[0].text, " if ");
    EXPECT_EQ(parsed.items[1].kind, TemplateNode::Kind::group);
    EXPECT_EQ(parsed.items[4].text, " ? ");
    // Empty groups are left out; an unmatched brace followed by text gives two text nodes.
    EXPECT_EQ(parseTemplate("{leftpad{7}{}{4}}").items.at(0).items.size(), 3u);
    // The brace itself is in neither node, and the two texts are not joined.
    const TemplateNode unmatched = parseTemplate("abc{x");
    ASSERT_EQ(unmatched.items.size(), 2u);
    EXPECT_EQ(unmatched.items[1].text, "x");
    EXPECT_TRUE(parseTemplate("abc{  ").items.empty());
}

TEST_F(TemplateLanguageTest, HugeFillWidthsAreBounded) {
    // The width does not fit in 32 bits and is limited to kMaxPadLength, which includes the padded
    // text. The end "abx" shows that the fill is still aligned to the text after the limit.
    const std::string left = evaluate("{leftpad{x}{ab}{3000000000}}", nullptr);
    ASSERT_EQ(left.size(), static_cast<size_t>(kMaxPadLength));
    EXPECT_EQ(left.substr(left.size() - 3), "abx");
    // A number too large even for 64 bits is held at the largest value and then limited in the
    // same way; a negative one leaves nothing.
    const std::string right = evaluate("{rightpad{x}{y}{99999999999999999999999999}}", nullptr);
    EXPECT_EQ(right.size(), static_cast<size_t>(kMaxPadLength));
    EXPECT_EQ(evaluate("{leftpad{x}{y}{-99999999999999999999999999}}", nullptr), "");
    // Reads leading blanks, an optional sign and digits, and stops at the first other character.
    // Without digits the value is 0.
    EXPECT_EQ(readCInteger("  -12x"), -12);
    EXPECT_EQ(readCInteger("99999999999999999999"), INT64_MAX);
    EXPECT_EQ(readCInteger("+"), 0);
}

TEST_F(TemplateLanguageTest, NestedNestsAreBounded) {
    // Each wrapping repeats its content once per nesting level, so the length is the level raised
    // to the depth: depth 3 at level 3 gives 27 characters, and depth 40 at level 2 would give 2
    // to the power of 40.
    const auto nests = [](int depth, const std::string& inner) {
        std::string text = inner;
        for (int i = 0; i < depth; ++i) {
            text = "{nest{" + text + "}}";
        }
        return text;
    };
    const auto repeated = [](const std::string& unit, size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i) {
            text += unit;
        }
        return text;
    };
    // The bound counts characters, not bytes: a two-byte character may fill 2 * bound bytes. It
    // applies to each nest by itself, so two of them side by side may give twice the bound.
    const auto bound = static_cast<size_t>(kMaxNestLength);
    const struct {
        std::string text;
        int32_t level;
        std::string expected;
    } cases[] = {
        // 2^40 copies unbounded.
        {nests(40, "x"), 2, std::string(bound, 'x')},
        // Cut between characters, never inside one.
        {nests(1, "\xC3\xA9"), 100000, repeated("\xC3\xA9", bound)},
        {nests(1, "ab"), 40000, repeated("ab", bound / 2)},
        // Below the bound nothing changes; what stands beside a nest is joined as before.
        {nests(3, "x") + "y", 3, std::string(27, 'x') + "y"},
        {nests(1, "x") + nests(1, "z"), bound, std::string(bound, 'x') + std::string(bound, 'z')},
    };
    for (const auto& c : cases) {
        // Sizes are compared first, and the texts only as true or false, so that a failure does
        // not print strings of this length. The template is shortened for the same reason.
        const std::string out = evaluate(c.text, nullptr, c.level);
        EXPECT_EQ(out.size(), c.expected.size()) << c.text.substr(0, 60);
        EXPECT_TRUE(out == c.expected) << c.text.substr(0, 60);
    }
}

TEST_F(TemplateLanguageTest, DeeplyNestedBracesBecomeTextBeyondTheNestingBound) {
    // Deep enough that recursion once per brace could exhaust the stack.
    constexpr size_t depth = 100000;
    const std::string nested = std::string(depth, '{') + "<%file%>" + std::string(depth, '}');
    // Every level is a one-item group that passes its content on; beyond the bound the
    // remaining braces are plain text, whose tag is still replaced.
    const size_t plain = depth - kMaxTemplateNesting;
    // The outer kMaxTemplateNesting pairs are groups and disappear; the pairs inside them are
    // printed.
    EXPECT_EQ(evaluate(nested, "a.txt"), std::string(plain, '{') + "a.txt" + std::string(plain, '}'));
    // With no closing brace at all, only the first brace is dropped and the rest is text, so the
    // output is one character shorter than the template.
    const std::string unmatched = std::string(depth, '{') + "x";
    EXPECT_EQ(evaluate(unmatched, nullptr), std::string(depth - 1, '{') + "x");
    // Groups side by side do not add to the nesting, so the bound must leave all 100,000 of them
    // working.
    const std::string siblings = [] {
        std::string text;
        for (int i = 0; i < 100000; ++i) {
            text += "{a}";
        }
        return text;
    }();
    EXPECT_EQ(evaluate(siblings, nullptr), std::string(100000, 'a'));
}

} // namespace
