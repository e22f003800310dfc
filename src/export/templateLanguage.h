// The export template language: templates are plain text with tags ("<%name%>", replaced by
// a property of the current element or a counter) and brace groups, which nest and, in a
// few fixed shapes, act as commands (line break, special characters, nesting indentation,
// filling to a width, a two-way conditional). A template that begins with "{script}"
// ignores its own line breaks and tabs.
//
// Texts are UTF-8 bytes. Widths of leftpad and rightpad count characters (a byte that is
// not part of valid UTF-8 counts as one), so a fill never splits a character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace voluscope {

class TTreeMapNode;
class TScanComparison;
struct TChangeEntry;

// One node of a parsed template: a piece of literal text (which may hold tags) or a group
// of items. A parsed template is always a group; the top level behaves like a brace group.
struct TemplateNode {
    enum class Kind : uint8_t { text, group };
    Kind kind = Kind::group;
    std::string text;                // Kind::text
    std::vector<TemplateNode> items; // Kind::group, in template order
};

// What an evaluation reads: the element (may be null), its nesting level below the export's
// focus, the running totals of the pass and the counters among the element's siblings.
struct TagContext {
    const TTreeMapNode* element = nullptr;
    // The path of the element's parent when the caller keeps it while it walks (an export
    // builds it once per folder); null: it is worked out from the element's ancestors.
    const std::string* parentPath = nullptr;
    int32_t nestingLevel = 0;
    uint32_t count = 0;
    uint32_t fileCount = 0;
    uint32_t folderCount = 0;
    uint32_t containerCount = 0;
    uint32_t localCount = 0;
    uint32_t localFileCount = 0;
    uint32_t localFolderCount = 0;
    uint32_t localContainerCount = 0;
    // The comparison the view holds its scan against, or null: the change tags of an
    // element read it (caller holds the tree's read lock).
    const TScanComparison* comparison = nullptr;
    // In a pass over a change list, the line evaluated instead of an element: the element
    // tags then describe it (a deleted one as it was), the change tags its change.
    const TChangeEntry* change = nullptr;
};

// Groups nested deeper than this are not parsed: their content is one text node, braces
// included. Real templates nest a handful of levels; the bound keeps parsing, evaluation
// and the tree's destruction off the stack's limit for hostile input such as 100,000
// nested braces.
inline constexpr int kMaxTemplateNesting = 200;

// leftpad and rightpad fill to at most this many characters. Report columns are tens of
// characters wide; a width in the billions would otherwise take all memory for one
// element, and a few wide fills repeated by {nest} or by many groups still stay small.
inline constexpr int64_t kMaxPadLength = 1 << 16;

// {nest{text}} keeps at most this many characters (the first ones), like leftpad and
// rightpad. Nesting is the only command that multiplies its content: unbounded, {nest}
// inside {nest} would grow by the nesting level at every level (forty of them at level 2
// ask for 2^40 bytes). Bounded, every other group only selects or joins values, so one
// element's output grows at most linearly with the length of the template.
inline constexpr int64_t kMaxNestLength = kMaxPadLength;

// The template as parsed, with script mode applied ("{script}" after leading blanks: the
// marker goes, then every CR LF pair, then every TAB). Never fails; a template that
// parses to nothing is an empty group.
TemplateNode parseTemplate(std::string_view text);

// The value of a parsed template (or any of its groups) for `context`.
std::string evaluateTemplate(const TemplateNode& group, const TagContext& context);

// The same, appended to `out` (what an export reuses from element to element).
void appendEvaluation(const TemplateNode& group, const TagContext& context, std::string& out);

// `text` with every tag replaced by its value; unknown tags give "*BAD TAG*".
std::string substituteTags(std::string_view text, const TagContext& context);
void appendSubstitutedTags(std::string_view text, const TagContext& context, std::string& out);

// The integer the C runtime's decimal conversion reads from `text`: leading white space
// skipped, an optional sign, then digits up to the first non-digit; no digits give 0.
// Values beyond 64 bits saturate.
int64_t readCInteger(std::string_view text);

} // namespace voluscope
