// Reads the user manual (docs/manual.md) into the examples it shows: the example tree, the
// filter and template tables, export configurations, command lines and their output.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace voluscope::manual {

// Where the manual says the example tree lies; commands and outputs name it so.
inline constexpr const char* kManualRoot = "/home/ann/example";

// A fenced block: its info words (after the backticks) and its lines.
struct FencedBlock {
    std::vector<std::string> info;
    std::vector<std::string> lines;
    int lineNumber = 0; // of the opening fence, for messages

    bool hasInfo(const std::string& word) const;
};

// One table row: its cells, trimmed, with "\|" turned back into "|".
struct TableRow {
    std::vector<std::string> cells;
    int lineNumber = 0;
};

// One file of the example tree.
struct TreeFile {
    std::string path;         // relative to the root, "/" between folders
    int64_t size = 0;         // logical size in bytes
    int64_t modifiedAgo = -1; // seconds before now, or -1 when `modifiedAt` applies
    int64_t modifiedAt = 0;   // Unix seconds (UTC)
    bool readOnly = false;
    bool sparse = false; // only its first 4 KB are written
};

// An export configuration as the manual lists its fields.
struct ConfigExample {
    std::map<std::string, std::string> fields; // "Description", "Block sorting", ...
    std::string header;
    std::string detail;
    std::string footer;
    int lineNumber = 0;
};

// A command line and the output the manual shows after it.
struct RunExample {
    std::vector<std::string> arguments; // without the leading "voluscope"
    std::string expectedOutput;         // lines joined by "\n", each ended by "\n"
    int lineNumber = 0;
};

class ManualDocument {
public:
    explicit ManualDocument(const std::string& text);

    const std::vector<FencedBlock>& blocks() const { return blocks_; }
    // The rows below the comment "<!-- marker -->", the header and separator rows left out.
    std::vector<TableRow> tableAfter(const std::string& marker) const;

    std::vector<TreeFile> exampleTree() const;
    std::vector<ConfigExample> configExamples() const;
    std::vector<RunExample> runExamples() const;

private:
    std::vector<std::string> lines_;
    std::vector<FencedBlock> blocks_;
};

// The text of a table cell's code span (between its first and its last backtick), or the
// whole cell when it has none.
std::string codeSpan(const std::string& cell);
// Output as the manual writes it in a table: "␣" a blank, "⇥" a TAB, "↵" a line break
// (CR LF); "(empty)" the empty text.
std::string decodeShownText(const std::string& shown);
// Splits a shell command line into words: blanks separate, single and double quotes group.
std::vector<std::string> shellWords(const std::string& line);

} // namespace voluscope::manual
