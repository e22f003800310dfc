// Reading the user manual's examples out of its Markdown.
#include "manualDocument.h"

#include <ctime>
#include <sstream>
#include <stdexcept>

namespace voluscope::manual {

namespace {

// Strips blanks and tabs from both ends and leaves those inside alone. Other white space, such as
// a carriage return, counts as text.
std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    // Text of nothing but blanks ends here, since substr() would throw std::out_of_range for a
    // start of npos.
    if (first == std::string::npos) {
        return "";
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// compare() clamps the length to the text's end, so a text shorter than the prefix compares
// unequal instead of throwing.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The search resumes behind the inserted text, so a replacement that contains the searched string
// is not replaced again.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Columns of the tree listing are separated by two or more blanks.
std::vector<std::string> columns(const std::string& line) {
    std::vector<std::string> result;
    size_t at = 0;
    while (at < line.size()) {
        const size_t start = line.find_first_not_of(' ', at);
        if (start == std::string::npos) {
            break;
        }
        // A single blank stays inside its column: "a b.txt  10 KB  3 days ago" gives "a b.txt",
        // "10 KB" and "3 days ago". The last column runs to the end of the line.
        size_t end = line.find("  ", start);
        if (end == std::string::npos) {
            end = line.size();
        }
        result.push_back(trim(line.substr(start, end - start)));
        at = end;
    }
    return result;
}

// Takes whole numbers with a binary unit: "10 KB" gives 10240. "1.5 MB" throws, because the number
// stops at 1 and ".5" is read as the unit. Text without a leading number leaves the unit empty and
// throws as well.
int64_t parseSize(const std::string& text) {
    std::istringstream in(text);
    int64_t number = 0;
    std::string unit;
    in >> number >> unit;
    if (unit == "KB") {
        return number * 1024;
    }
    if (unit == "MB") {
        return number * 1024 * 1024;
    }
    throw std::runtime_error("size without KB or MB: " + text);
}

// "3 days ago" gives seconds before now; "2023-07-14 18:30 UTC" a moment.
void parseModified(const std::string& text, TreeFile& file) {
    std::istringstream in(text);
    int64_t number = 0;
    std::string unit;
    std::string ago;
    // The length test keeps size() - 4 from wrapping around on short text. Text that ends in "
    // ago" but doesn't read as number, unit and word falls through to the date form.
    if (text.size() > 4 && text.compare(text.size() - 4, 4, " ago") == 0 && (in >> number >> unit >> ago)) {
        static const std::map<std::string, int64_t> seconds = {{"minute", 60}, {"minutes", 60},
                                                               {"hour", 3600}, {"hours", 3600},
                                                               {"day", 86400}, {"days", 86400}};
        const auto found = seconds.find(unit);
        if (found == seconds.end()) {
            throw std::runtime_error("unknown unit of time: " + text);
        }
        // "3 days ago" stores 3 * 86400 = 259200. Only one of modifiedAgo and modifiedAt is
        // assigned for a file, depending on the form used.
        file.modifiedAgo = number * found->second;
        return;
    }
    std::tm moment{};
    if (sscanf(text.c_str(), "%d-%d-%d %d:%d UTC", &moment.tm_year, &moment.tm_mon, &moment.tm_mday,
               &moment.tm_hour, &moment.tm_min) != 5) {
        throw std::runtime_error("modification time neither \"N unit ago\" nor a UTC date: " + text);
    }
    // std::tm counts years from 1900 and months from 0, so 2023-07 becomes 123 and 6. timegm()
    // then reads the fields as UTC, which keeps the result independent of the machine's time zone.
    moment.tm_year -= 1900;
    moment.tm_mon -= 1;
    file.modifiedAt = timegm(&moment);
}

// Puts CR LF between lines but none after the last: "a", "", "b" become "a\r\n\r\nb". No lines
// give an empty string.
std::string joinedWithCrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += (i ? "\r\n" : "") + lines[i];
    }
    return text;
}

} // namespace

bool FencedBlock::hasInfo(const std::string& word) const {
    for (const std::string& item : info) {
        if (item == word) {
            return true;
        }
    }
    return false;
}

// Keeps all lines for tableAfter() and also sorts the fenced ones into blocks, which the other
// readers use. A block without a closing fence runs to the end of the text.
ManualDocument::ManualDocument(const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines_.push_back(line);
    }
    // Points into blocks_ while a block is being filled. A block is added only when this is null,
    // so growth of blocks_ can't leave it dangling.
    FencedBlock* open = nullptr;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const std::string& line = lines_[i];
        if (open == nullptr && startsWith(line, "```")) {
            blocks_.emplace_back();
            open = &blocks_.back();
            open->lineNumber = static_cast<int>(i + 1);
            // The words behind the fence become the block's info, which hasInfo() compares whole:
            // "```text voluscope-run" gives "text" and "voluscope-run".
            std::istringstream words(line.substr(3));
            for (std::string word; words >> word;) {
                open->info.push_back(word);
            }
        } else if (open != nullptr && line == "```") {
            open = nullptr;
        } else if (open != nullptr) {
            open->lines.push_back(line);
        }
    }
}

// Returns the body rows of the table below the marker comment, with only blank lines allowed in
// between. If the marker is absent, i ends up past the last line, both later loops are skipped and
// the result is empty.
std::vector<TableRow> ManualDocument::tableAfter(const std::string& marker) const {
    std::vector<TableRow> rows;
    size_t i = 0;
    while (i < lines_.size() && trim(lines_[i]) != "<!-- " + marker + " -->") {
        ++i;
    }
    ++i;
    while (i < lines_.size() && trim(lines_[i]).empty()) {
        ++i;
    }
    for (int row = 0; i < lines_.size() && startsWith(trim(lines_[i]), "|"); ++i, ++row) {
        if (row < 2) {
            continue; // the header and the separator
        }
        // Cells end at a "|" that no backslash escapes.
        const std::string line = trim(lines_[i]);
        TableRow tableRow;
        tableRow.lineNumber = static_cast<int>(i + 1);
        std::string cell;
        // Starts behind the leading "|". A cell is stored when its closing "|" is reached, so "| a
        // \| b | c |" gives "a | b" and "c", and text behind the last "|" is dropped.
        for (size_t at = 1; at < line.size(); ++at) {
            if (line[at] == '\\' && at + 1 < line.size() && line[at + 1] == '|') {
                cell += '|';
                ++at;
            } else if (line[at] == '|') {
                tableRow.cells.push_back(trim(cell));
                cell.clear();
            } else {
                cell += line[at];
            }
        }
        rows.push_back(tableRow);
    }
    return rows;
}

std::vector<TreeFile> ManualDocument::exampleTree() const {
    std::vector<TreeFile> files;
    for (const FencedBlock& block : blocks_) {
        if (!block.hasInfo("voluscope-tree")) {
            continue;
        }
        for (const std::string& line : block.lines) {
            const std::vector<std::string> cells = columns(line);
            if (cells.empty() || cells[0] == "path") {
                continue;
            }
            if (cells.size() < 3) {
                throw std::runtime_error("a tree line needs path, size and modification time: " + line);
            }
            TreeFile file;
            file.path = cells[0];
            file.size = parseSize(cells[1]);
            parseModified(cells[2], file);
            // The fourth column is optional and searched for substrings, so one note can set both
            // flags.
            const std::string notes = cells.size() > 3 ? cells[3] : "";
            file.readOnly = notes.find("read-only") != std::string::npos;
            file.sparse = notes.find("sparse") != std::string::npos;
            files.push_back(file);
        }
    }
    return files;
}

std::vector<ConfigExample> ManualDocument::configExamples() const {
    std::vector<ConfigExample> configs;
    for (const FencedBlock& block : blocks_) {
        if (!block.hasInfo("voluscope-config")) {
            continue;
        }
        ConfigExample config;
        config.lineNumber = block.lineNumber;
        std::string* section = nullptr;
        std::vector<std::string> sectionLines;
        // Stores the collected lines in the section they belong to, so it must run before section
        // moves on, and once more after the last line. Before the first heading there is no
        // section and nothing is stored.
        const auto endSection = [&] {
            if (section != nullptr) {
                *section = joinedWithCrLf(sectionLines);
            }
            sectionLines.clear();
        };
        for (const std::string& line : block.lines) {
            if (line == "Header:" || line == "Detail:" || line == "Footer:") {
                endSection();
                section = line == "Header:"   ? &config.header
                          : line == "Detail:" ? &config.detail
                                              : &config.footer;
            } else if (section != nullptr) {
                // Within a section every line is literal text, even an empty one or one with a
                // colon. "name: value" fields are therefore recognised only above the first
                // heading.
                sectionLines.push_back(line);
            } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
                // Splits at the first colon, so a value may itself contain colons.
                config.fields[trim(line.substr(0, colon))] = trim(line.substr(colon + 1));
            }
        }
        endSection();
        configs.push_back(config);
    }
    return configs;
}

std::vector<RunExample> ManualDocument::runExamples() const {
    std::vector<RunExample> runs;
    for (size_t i = 0; i < blocks_.size(); ++i) {
        if (!blocks_[i].hasInfo("voluscope-run")) {
            continue;
        }
        // The test for the last block comes before the access to blocks_[i + 1], which would
        // otherwise reach past the end.
        if (blocks_[i].lines.size() != 1 || i + 1 == blocks_.size() ||
            !blocks_[i + 1].hasInfo("voluscope-output")) {
            throw std::runtime_error("line " + std::to_string(blocks_[i].lineNumber) +
                                     ": a run block holds one command and is followed by its output block");
        }
        RunExample run;
        run.lineNumber = blocks_[i].lineNumber;
        run.arguments = shellWords(blocks_[i].lines[0]);
        if (run.arguments.empty() || run.arguments[0] != "voluscope") {
            throw std::runtime_error("line " + std::to_string(run.lineNumber) +
                                     ": the command runs voluscope");
        }
        // The program name is checked and then dropped, leaving only the arguments proper.
        run.arguments.erase(run.arguments.begin());
        for (const std::string& line : blocks_[i + 1].lines) {
            // Every line gets a line feed, the last one included; an empty output block expects no
            // output at all.
            run.expectedOutput += line + "\n";
        }
        runs.push_back(run);
    }
    return runs;
}

// Takes what lies between the first and the last backtick. A cell with none, or with just one, is
// returned unchanged.
std::string codeSpan(const std::string& cell) {
    const size_t first = cell.find('`');
    const size_t last = cell.rfind('`');
    if (first == std::string::npos || last == first) {
        return cell;
    }
    return cell.substr(first + 1, last - first - 1);
}

// Turns the visible signs for blank, tab and line end into the real characters. "(empty)" is
// tested before the backticks are removed, so the same word inside a code span stays literal.
std::string decodeShownText(const std::string& shown) {
    if (shown == "(empty)") {
        return "";
    }
    std::string text = replaceAll(codeSpan(shown), "␣", " ");
    text = replaceAll(text, "⇥", "\t");
    return replaceAll(text, "↵", "\r\n");
}

// Splits at blanks outside quotes. Either kind of quote protects blanks and the other kind, and
// quoted parts join what they touch: --x="a b" is one word, --x=a b. A backslash has no special
// meaning.
std::vector<std::string> shellWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (const char c : line) {
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
            // Set by the quote itself, so that '' yields an empty word instead of vanishing.
            inWord = true;
        } else if (c == ' ') {
            if (inWord) {
                words.push_back(word);
            }
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank behind it to end it.
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

} // namespace voluscope::manual
