// Parsing of export templates into text and group nodes, with script mode.
#include "export/templateLanguage.h"

#include "util/utils.h"

#include <algorithm>
#include <limits>

namespace voluscope {

namespace {

constexpr std::string_view kScriptMarker = "{script}";
constexpr size_t kNoMatch = std::numeric_limits<size_t>::max();

// The text to parse: unchanged, or in script mode without the marker, its CR LF pairs and
// then its TABs (a lone CR or LF stays, and so does a CR LF that a TAB separated).
std::string applyScriptMode(std::string_view text) {
    const std::string_view rest = trimmedLeft(text);
    if (!rest.starts_with(kScriptMarker)) {
        return std::string(text);
    }
    const std::string_view body = rest.substr(kScriptMarker.size());
    std::string withoutBreaks;
    withoutBreaks.reserve(body.size());
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
            ++i;
        } else {
            withoutBreaks.push_back(body[i]);
        }
    }
    std::erase(withoutBreaks, '\t');
    return withoutBreaks;
}

bool onlyControlsAndBlanks(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
}

bool onlySpaces(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// Parses one level of a template. Every "{" is matched once up front (the closing "}" a
// depth count finds from that "{", or none), so each level is a linear pass.
class TemplateParser {
public:
    explicit TemplateParser(std::string text) : text_(std::move(text)), match_(text_.size(), kNoMatch) {
        std::vector<size_t> open;
        for (size_t i = 0; i < text_.size(); ++i) {
            if (text_[i] == '{') {
                open.push_back(i);
            } else if (text_[i] == '}' && !open.empty()) {
                match_[open.back()] = i;
                open.pop_back();
            }
        }
    }

    size_t size() const { return text_.size(); }

    // Parses text_[begin, end) at nesting `depth` into `items`. A group's content has no
    // unmatched "{", since a depth count that closes the group has closed all inside it.
    void parse(size_t begin, size_t end, int depth, std::vector<TemplateNode>& items) const {
        size_t pos = begin;
        while (pos < end) {
            const std::string_view rest = view(pos, end);
            const size_t found = depth >= kMaxTemplateNesting ? std::string_view::npos : rest.find('{');
            if (found == std::string_view::npos) {
                addText(items, rest);
                return;
            }
            const size_t open = pos + found;
            const size_t close = match_[open];
            if (close == kNoMatch || close >= end) {
                // Followed by spaces only, an unmatched brace takes the text before it along:
                // this level's parse ends with what it had before that text.
                const std::string_view after = view(open + 1, end);
                if (onlySpaces(after)) {
                    return;
                }
                addText(items, view(pos, open));
                addText(items, after);
                return;
            }
            addText(items, view(pos, open));
            TemplateNode group;
            parse(open + 1, close, depth + 1, group.items);
            if (!group.items.empty()) {
                items.push_back(std::move(group));
            }
            pos = close + 1;
            // Blanks after the last group of a level are dropped.
            if (onlyControlsAndBlanks(view(pos, end))) {
                return;
            }
        }
    }

private:
    std::string_view view(size_t begin, size_t end) const {
        return std::string_view(text_).substr(begin, end - begin);
    }
    static void addText(std::vector<TemplateNode>& items, std::string_view text) {
        if (!text.empty()) {
            items.push_back(TemplateNode{TemplateNode::Kind::text, std::string(text), {}});
        }
    }

    std::string text_;
    std::vector<size_t> match_; // index of the matching "}" for every "{", or kNoMatch
};

} // namespace

TemplateNode parseTemplate(std::string_view text) {
    const TemplateParser parser(applyScriptMode(text));
    TemplateNode top;
    parser.parse(0, parser.size(), 0, top.items);
    return top;
}

} // namespace voluscope
