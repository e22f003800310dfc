// Evaluation of parsed export templates: the commands of brace groups (line break, special
// characters, nesting, filling, the conditional) and plain joining.
#include "export/templateLanguage.h"

#include "util/Utils.h"
#include "util/utf8.h"

#include <cctype>
#include <limits>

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

std::string evaluateTemplate(const TemplateNode& group, const TagContext& context) {
    if (group.kind == TemplateNode::Kind::text) {
        return substituteTags(group.text, context);
    }
    const size_t n = group.items.size();
    if (n == 0) {
        return {};
    }
    // Every item is evaluated, both branches of a conditional included.
    std::vector<std::string> values;
    values.reserve(n);
    for (const TemplateNode& item : group.items) {
        values.push_back(evaluateTemplate(item, context));
    }
    const auto word = [&values](size_t index) { return trimmed(values[index]); };

    if (n == 1) {
        const std::string_view w0 = word(0);
        if (w0 == "&br") {
            return "\r\n";
        }
        if (w0 == "&tab") {
            return "\t";
        }
        if (w0 == "&curlyop") {
            return "{";
        }
        if (w0 == "&curlycl") {
            return "}";
        }
        if (w0 == "&angleop") {
            return "<";
        }
        if (w0 == "&anglecl") {
            return ">";
        }
    } else if (n == 2 && word(0) == "nest") {
        std::string out;
        for (int32_t level = 0; level < context.nestingLevel; ++level) {
            out += values[1];
        }
        return out;
    } else if (n == 4 && (word(0) == "leftpad" || word(0) == "rightpad")) {
        return fill(values[1], values[2], values[3], word(0) == "leftpad");
    } else if ((n == 6 || n == 8) && word(0) == "if" && word(4) == "?" &&
               (word(2) == "==" || word(2) == "!=") && (n == 6 || word(6) == ":")) {
        const bool equal = values[1] == values[3];
        if (equal == (word(2) == "==")) {
            return std::move(values[5]);
        }
        return n == 8 ? std::move(values[7]) : std::string();
    }
    std::string joined;
    for (const std::string& value : values) {
        joined += value;
    }
    return joined;
}

} // namespace voluscope
