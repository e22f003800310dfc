// The quick-help texts: the filter language and the tag keys in brief.
#include "view/helpTexts.h"

#include <initializer_list>

namespace voluscope {

namespace {

// CR LF goes between the lines and not after the last one: {"a", "b"} gives "a\r\nb". An empty
// string in the list makes a blank line, and an empty list gives an empty text.
std::string joinLines(std::initializer_list<const char*> lines) {
    std::string text;
    // A flag decides on the separator rather than text.empty(), because a leading blank line
    // leaves the text empty: {"", "a"} must give "\r\na", not "a".
    bool first = true;
    for (const char* line : lines) {
        if (!first) {
            text += "\r\n";
        }
        first = false;
        text += line;
    }
    return text;
}

} // namespace

// Each literal is one line of the result, so the comma after it matters: without it the compiler
// joins two neighbouring literals into one long line and reports nothing.
std::string taggingHelpText() {
    return joinLines({
        "CTRL + 1 tag/untag with red color",
        "CTRL + 2 tag/untag with yellow color",
        "CTRL + 3 tag/untag with green color",
        "CTRL + 4 tag/untag with blue color",
        "CTRL + 0 untags all tagged elements in current view focus",
        "",
        "Note: You can tag also folders. Elements under a tagged folder",
        "      do inherit the tag color from the parent(s), but will",
        "      not render it to avoid display cluttering.",
        "      Use file/folder tagging to isolate or exclude elements",
        "      (see Filtering help)",
        "",
        "It is also possible to avoid CTRL key if filter field is not focused",
        "Please read the User Manual for more information",
    });
}

// The markers (|) and (*) after an entry are explained only by the legend in the closing lines, so
// the two must be kept in step. A backslash is written twice here and shows once. The indents are
// blanks, not tabs, so expandTabs leaves this text as it is.
std::string filteringHelpText() {
    return joinLines({
        "By file name",
        "        usual wildcard mask (?*) filtering (|)",
        "",
        "By size [<|>] N [b|kb|mb|gb|tb] (*)",
        "        Normally, the size condition works on disk size, but you",
        "        can prepend [disksize|clustersize|filesize|logicalsize|size]",
        "        (or variations) to the condition. Disksize and cluster size",
        "        are synonims. Filesize, logicalsize, size are synonims.",
        "        Example: s>1mb, d<16k ecc...",
        "",
        "By age  [<|>] N [seconds|minutes|hours|days|weeks|months|years] (*)",
        "        Normally, the age condition works on modify date, but you",
        "        can prepend [create|access|modify] (or variations)",
        "        to the condition.",
        "        Example: c>1month, create>1month, m<1day ecc...",
        "        Example: m<10s will show realtime file modifications",
        "",
        "By tag  :[red|yellow|green|blue|all] (|)(*)",
        "",
        "        :tag:[red|yellow|green|blue|all]",
        "        combinations with '+' and '-' (|)(*)",
        "",
        "By attr :attr:[archive|system|readonly|hidden|compressed",
        "               |encrypted|offline|temporary|notindexed",
        "               |sparse|alternatedatastream]",
        "        combinations with '+' and '-' (|)(*)",
        "",
        "        :attr:[a|s|r|h|c|e|o|t|ni|sp|ads]",
        "        combinations with '+' and '-' (|)(*)",
        "",
        "By folder name",
        "        Same as by file name, but prepend with '\\' (backslash) (|).",
        "        The folder mask considers files whose path contains elements",
        "        that match the mask at any nesting level.",
        "        Matching folders are renderer with BOLD font.",
        "        The mask itself cannot include the '\\' char.",
        "        Example: \\temp will include only files whose path contain",
        "                 at least a 'temp' folder.",
        "                 For example, C:\\windows\\temp\\data\\abc.txt is ok",
        "        Example: |\\progr* will exclude files whose path contain",
        "                 at least a 'progr*' folder.",
        "        The starting backslash char does not mean 'the root', it has",
        "        been chosen as switch because it is a forbidden char",
        "        in files and folders name.",
        "        (Note: Folder masks are slower than file masks)",
        "",
        "Example *.jpg;>100kb;>2weeks",
        "        :red;:yellow",
        "        :tag:red+yellow",
        "        :tag:r+y",
        "        |*.exe;|*.dll",
        "        |*.exe;|*.dll;\\*temp*;|\\*windows*",
        "        :attr:a+h-s",
        "        :attr:a,h,-s",
        "        |:attr:a",
        "        :attr:-a",
        "",
        "([...|...|...] means different options)",
        "(|) = starting '|' (pipe) negates",
        "(*) = there are more combinations, please read documentation",
        "Please read the User Manual for more information",
    });
}

// Copies the text byte by byte while counting the column, and replaces only tabs. `width` must be
// above zero, since the column is taken modulo it.
std::string expandTabs(const std::string& text, int width) {
    std::string expanded;
    // Room for a quarter more than the input, 500 bytes for a text of 400. This only spares
    // reallocations: the string still grows when many tabs need more.
    expanded.reserve(text.size() + text.size() / 4);
    int column = 0;
    for (const char byte : text) {
        if (byte == '\t') {
            // The distance to the next tab stop. With a width of 8, column 3 gives 5 blanks and
            // column 8 gives 8, so a tab always becomes at least one blank.
            const int blanks = width - column % width;
            expanded.append(static_cast<size_t>(blanks), ' ');
            // The column now stands on a multiple of `width`. The jump to the next byte keeps the
            // tab itself out of the result and out of the count below.
            column += blanks;
            continue;
        }
        expanded += byte;
        // Either character starts a new line, so CR LF pairs as well as a lone CR or LF begin
        // again at column 0. The pair resets twice, which does no harm.
        if (byte == '\n' || byte == '\r') {
            column = 0;
        } else if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) {
            // For example, "é" is the bytes C3 A9: C3 is counted, A9 has the top bits 10 and is
            // not, so the letter takes one column.
            ++column; // continuation bytes of UTF-8 belong to the code point before them
        }
    }
    return expanded;
}

} // namespace voluscope
