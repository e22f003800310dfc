// Texts of the command line and of messages made fit for one line of a terminal.
#include "app/shownText.h"

#include "util/utf8.h"
#include "util/utils.h"

#include <cstdio>
#include <vector>

namespace voluscope {

namespace {

// Characters of a command-line text kept at each end when a message shows it shortened.
constexpr size_t kShownEndCharacters = 60;

} // namespace

// Each decoded character or escape becomes one element of a vector, so the later shortening counts
// what is shown, not bytes, and can't cut through a UTF-8 sequence or an escape.
std::string shownText(std::string_view text, bool shorten) {
    std::vector<std::string> characters;
    for (size_t pos = 0; pos < text.size();) {
        char32_t codePoint = 0;
        const size_t length = decodeUtf8(text, pos, codePoint);
        char escape[8];
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[pos]));
            characters.emplace_back(escape);
        } else if (codePoint == '\n' || codePoint == '\r' || codePoint == '\t') {
            characters.emplace_back(codePoint == '\n' ? "\\n" : codePoint == '\r' ? "\\r" : "\\t");
        } else if (codePoint < 0x20 || codePoint == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(codePoint));
            characters.emplace_back(escape);
        } else if (codePoint >= 0x80 && codePoint < 0xA0) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(codePoint));
            characters.emplace_back(escape);
        } else {
            characters.emplace_back(text.substr(pos, length));
        }
        // An undecodable byte is passed alone, so the loop advances and decoding resumes at the
        // next byte.
        pos += length == 0 ? 1 : length;
    }
    // 120 characters stay whole; from 121 on the middle is dropped.
    const bool shortened = shorten && characters.size() > 2 * kShownEndCharacters;
    std::string shown;
    for (size_t index = 0; index < characters.size(); ++index) {
        if (shortened && index == kShownEndCharacters) {
            shown += "...";
            // With 200 characters the index jumps from 60 to 140, and this same pass still appends
            // character 140.
            index = characters.size() - kShownEndCharacters;
        }
        shown += characters[index];
    }
    return shown;
}

std::string oneLine(std::string_view text) {
    std::string line;
    // When no line break is left, `end` is the text's size and `start` moves past it, which ends
    // the loop.
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view piece = trimmed(text.substr(start, end - start));
        if (!piece.empty()) {
            line += line.empty() ? "" : " ";
            line += piece;
        }
        start = end + 1;
    }
    return shownText(line, false);
}

} // namespace voluscope
