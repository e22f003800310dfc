// Evaluation of parsed export templates: the commands of brace groups (line break, special
// characters, nesting, filling, the conditional) and plain joining.
#include "export/templateLanguage.h"

#include "util/utf8.h"
#include "util/utils.h"

#include <array>
#include <cctype>
#include <limits>
#include <utility>

namespace voluscope {

namespace {

// Characters of `text`: valid UTF-8 sequences, and every other byte on its own.
int64_t characterCount(std::string_view text) {
    int64_t count = 0;
    for (size_t pos = 0; pos < text.size(); pos += characterLength(text, pos)) {
        ++count;
    }
    return count;
}

// The first `count` characters of `text` (all of it when shorter).
std::string_view firstCharacters(std::string_view text, int64_t count) {
    size_t pos = 0;
    for (; pos < text.size() && count > 0; --count) {
        pos += characterLength(text, pos);
    }
    return text.substr(0, pos);
}

// The last `count` characters of `text` (all of it when shorter).
std::string_view lastCharacters(std::string_view text, int64_t count) {
    const int64_t skip = characterCount(text) - count;
    return skip <= 0 ? text : text.substr(firstCharacters(text, skip).size());
}

// `pad` repeated until it holds at least `count` characters (`padCount` each, at least 1).
std::string repeatedPad(std::string_view pad, int64_t padCount, int64_t count) {
    std::string out;
    const int64_t copies = (count + padCount - 1) / padCount;
    out.reserve(static_cast<size_t>(copies) * pad.size());
    for (int64_t i = 0; i < copies; ++i) {
        out += pad;
    }
    return out;
}

// {leftpad{text}{padtext}{length}} and {rightpad...}: `text` filled with `pad` on one side
// to `lengthText` characters, or cut to that many from the other side.
std::string fill(std::string_view text, std::string_view pad, std::string_view lengthText, bool onLeft) {
    const int64_t length = std::min(readCInteger(lengthText), kMaxPadLength);
    if (length <= 0) {
        return {};
    }
    if (pad.empty()) {
        pad = "*BAD PAD*";
    }
    const int64_t textCount = characterCount(text);
    if (textCount >= length) {
        return std::string(onLeft ? lastCharacters(text, length) : firstCharacters(text, length));
    }
    const int64_t missing = length - textCount;
    const std::string pads = repeatedPad(pad, characterCount(pad), missing);
    if (onLeft) {
        // Prepending whole pads and keeping the last characters cuts the first pad.
        std::string out(lastCharacters(pads, missing));
        out += text;
        return out;
    }
    std::string out(text);
    out += firstCharacters(pads, missing);
    return out;
}

// {nest{text}}: `text` once per nesting level, cut to kMaxNestLength characters.
std::string nested(std::string_view text, int32_t level) {
    // A character takes at most 4 bytes, so copies beyond this many bytes would be cut off.
    constexpr size_t kEnoughBytes = 4 * static_cast<size_t>(kMaxNestLength);
    std::string out;
    for (int32_t copy = 0; copy < level && out.size() < kEnoughBytes; ++copy) {
        out += text;
    }
    // No more bytes than the bound means no more characters either.
    if (out.size() > static_cast<size_t>(kMaxNestLength)) {
        out.resize(firstCharacters(out, kMaxNestLength).size());
    }
    return out;
}

} // namespace

int64_t readCInteger(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        const int digit = text[pos] - '0';
        value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
    }
    return negative ? -value : value;
}

void appendEvaluation(const TemplateNode& node, const TagContext& context, std::string& out) {
    if (node.kind == TemplateNode::Kind::text) {
        appendSubstitutedTags(node.text, context, out);
        return;
    }
    const size_t n = node.items.size();
    // Only groups of 1, 2, 4, 6 or 8 items can be commands; the others are plain joins of
    // their items' values, which go straight to the output.
    if (n == 0 || n == 3 || n == 5 || n == 7 || n > 8) {
        for (const TemplateNode& item : node.items) {
            appendEvaluation(item, context, out);
        }
        return;
    }
    // Every item is evaluated (both branches of a conditional included) into the output;
    // a command then replaces the group's part of it.
    const size_t groupStart = out.size();
    std::array<size_t, 9> bounds{};
    for (size_t i = 0; i < n; ++i) {
        bounds[i] = out.size();
        appendEvaluation(node.items[i], context, out);
    }
    bounds[n] = out.size();
    const auto value = [&out, &bounds](size_t index) {
        return std::string_view(out).substr(bounds[index], bounds[index + 1] - bounds[index]);
    };
    const auto word = [&value](size_t index) { return trimmed(value(index)); };
    const auto replaceGroupBy = [&out, groupStart](std::string replacement) {
        out.resize(groupStart);
        out += replacement;
    };

    if (n == 1) {
        static constexpr std::pair<std::string_view, std::string_view> kCommands[] = {
            {"&br", "\r\n"},   {"&tab", "\t"},    {"&curlyop", "{"},
            {"&curlycl", "}"}, {"&angleop", "<"}, {"&anglecl", ">"},
        };
        for (const auto& [command, replacement] : kCommands) {
            if (word(0) == command) {
                replaceGroupBy(std::string(replacement));
                return;
            }
        }
    } else if (n == 2 && word(0) == "nest") {
        replaceGroupBy(nested(value(1), context.nestingLevel));
    } else if (n == 4 && (word(0) == "leftpad" || word(0) == "rightpad")) {
        replaceGroupBy(fill(value(1), value(2), value(3), word(0) == "leftpad"));
    } else if ((n == 6 || n == 8) && word(0) == "if" && word(4) == "?" &&
               (word(2) == "==" || word(2) == "!=") && (n == 6 || word(6) == ":")) {
        const bool equal = value(1) == value(3);
        if (equal == (word(2) == "==")) {
            replaceGroupBy(std::string(value(5)));
        } else {
            replaceGroupBy(n == 8 ? std::string(value(7)) : std::string());
        }
    }
    // Anything else: the items' values joined, as they already stand.
}

std::string evaluateTemplate(const TemplateNode& group, const TagContext& context) {
    std::string out;
    appendEvaluation(group, context, out);
    return out;
}

} // namespace voluscope
