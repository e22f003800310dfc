// The filter language's word lists and the two small parsers shared by its terms.
#include "filter/filterWords.h"

#include "model/scanComparison.h"
#include "platform/fileAttributes.h"
#include "util/utils.h"

#include <algorithm>
#include <array>

namespace voluscope {

// Tells whether `word` can be made from `keyword` by leaving out letters after the first, keeping
// their order: "hdn" abbreviates "hidden", "hnd" does not. The comparison is exact, so both sides
// need the same case.
bool abbreviates(std::string_view word, std::string_view keyword) {
    // The empty tests come first because front() on an empty view is undefined.
    if (word.empty() || keyword.empty() || word.front() != keyword.front()) {
        return false;
    }
    // `k` is the first keyword letter not yet used up. Taking the earliest match each time is
    // enough, since it leaves the longest rest for the letters still to come.
    size_t k = 1;
    for (size_t w = 1; w < word.size(); ++w) {
        while (k < keyword.size() && keyword[k] != word[w]) {
            ++k;
        }
        if (k == keyword.size()) {
            return false;
        }
        // A matched letter is spent, so a doubled letter needs two in the keyword: "off" fits
        // "offline", "offf" does not.
        ++k;
    }
    return true;
}

// Cuts `text` at each ",", "+" or "-" and puts a sign in front of the item that follows it, while
// a comma leaves no mark: "+hidden-system,archive" gives "+hidden", "-system", "archive". The
// items are copies and do not depend on the memory behind `text`. Empty text gives an empty list.
std::vector<std::string> splitCombination(std::string_view text) {
    std::vector<std::string> items;
    std::string pendingSign;
    for (;;) {
        const size_t separator = text.find_first_of(",+-");
        if (separator == std::string_view::npos) {
            // A separator at the end leaves nothing behind it and adds no item.
            if (!text.empty()) {
                items.push_back(pendingSign + std::string(text));
            }
            return items;
        }
        // A separator at the very start, as in "+hidden" or after another separator, has no item
        // before it; only its sign is taken.
        if (separator > 0) {
            items.push_back(pendingSign + std::string(text.substr(0, separator)));
        }
        const char sign = text[separator];
        // Each separator replaces the pending sign, so a sign holds for one item only: "-a,b"
        // gives "-a" and "b", and in "+-a" the later sign wins, giving "-a".
        pendingSign = sign == ',' ? std::string() : std::string(1, sign);
        text = trimmed(text.substr(separator + 1));
    }
}

namespace {

// `tags` is a mask with one bit per tag and is never 0 in the table, because tagBitsOfWord answers
// 0 for an unknown word.
struct TTagWord {
    std::string_view word;
    uint8_t tags;
};

// The words "1" to "4" are tag numbers, not masks: "3" stands for bit value 4. "all" joins the
// four bits, 1 + 2 + 4 + 8 = 15; as a required set it is met by any one of them, since the engine
// tests for overlap.
constexpr std::array kTagWords = {
    TTagWord{"1", 1},    TTagWord{"red", 1}, TTagWord{"r", 1},     TTagWord{"2", 2},    TTagWord{"yellow", 2},
    TTagWord{"y", 2},    TTagWord{"3", 4},   TTagWord{"green", 4}, TTagWord{"g", 4},    TTagWord{"4", 8},
    TTagWord{"blue", 8}, TTagWord{"blu", 8}, TTagWord{"b", 8},     TTagWord{"all", 15}, TTagWord{"a", 15},
};

// Streams are told by the node itself and not by an attribute bit, so their words need a marker,
// and 0 is free because every real attribute has a bit set.
struct TAttributeEntry {
    std::string_view word;
    uint32_t bit; // 0 for the stream words
};

// Words are looked up whole, so each accepted short form needs its own entry; that also keeps near
// ones apart, such as "s" for system and "sp" for sparse.
constexpr std::array kAttributeWords = {
    TAttributeEntry{"a", FILE_ATTRIBUTE_ARCHIVE},
    TAttributeEntry{"ar", FILE_ATTRIBUTE_ARCHIVE},
    TAttributeEntry{"arc", FILE_ATTRIBUTE_ARCHIVE},
    TAttributeEntry{"arch", FILE_ATTRIBUTE_ARCHIVE},
    TAttributeEntry{"archi", FILE_ATTRIBUTE_ARCHIVE},
    TAttributeEntry{"archive", FILE_ATTRIBUTE_ARCHIVE},
    TAttributeEntry{"s", FILE_ATTRIBUTE_SYSTEM},
    TAttributeEntry{"sys", FILE_ATTRIBUTE_SYSTEM},
    TAttributeEntry{"system", FILE_ATTRIBUTE_SYSTEM},
    TAttributeEntry{"r", FILE_ATTRIBUTE_READONLY},
    TAttributeEntry{"ro", FILE_ATTRIBUTE_READONLY},
    TAttributeEntry{"rdo", FILE_ATTRIBUTE_READONLY},
    TAttributeEntry{"ronly", FILE_ATTRIBUTE_READONLY},
    TAttributeEntry{"rdonly", FILE_ATTRIBUTE_READONLY},
    TAttributeEntry{"readonly", FILE_ATTRIBUTE_READONLY},
    TAttributeEntry{"h", FILE_ATTRIBUTE_HIDDEN},
    TAttributeEntry{"hid", FILE_ATTRIBUTE_HIDDEN},
    TAttributeEntry{"hidn", FILE_ATTRIBUTE_HIDDEN},
    TAttributeEntry{"hidden", FILE_ATTRIBUTE_HIDDEN},
    TAttributeEntry{"c", FILE_ATTRIBUTE_COMPRESSED},
    TAttributeEntry{"cpr", FILE_ATTRIBUTE_COMPRESSED},
    TAttributeEntry{"compr", FILE_ATTRIBUTE_COMPRESSED},
    TAttributeEntry{"comprsd", FILE_ATTRIBUTE_COMPRESSED},
    TAttributeEntry{"compressed", FILE_ATTRIBUTE_COMPRESSED},
    TAttributeEntry{"e", FILE_ATTRIBUTE_ENCRYPTED},
    TAttributeEntry{"en", FILE_ATTRIBUTE_ENCRYPTED},
    TAttributeEntry{"enc", FILE_ATTRIBUTE_ENCRYPTED},
    TAttributeEntry{"encptd", FILE_ATTRIBUTE_ENCRYPTED},
    TAttributeEntry{"encrptd", FILE_ATTRIBUTE_ENCRYPTED},
    TAttributeEntry{"encrypted", FILE_ATTRIBUTE_ENCRYPTED},
    TAttributeEntry{"cptd", FILE_ATTRIBUTE_ENCRYPTED},
    TAttributeEntry{"crypt", FILE_ATTRIBUTE_ENCRYPTED},
    TAttributeEntry{"crypted", FILE_ATTRIBUTE_ENCRYPTED},
    TAttributeEntry{"o", FILE_ATTRIBUTE_OFFLINE},
    TAttributeEntry{"ol", FILE_ATTRIBUTE_OFFLINE},
    TAttributeEntry{"off", FILE_ATTRIBUTE_OFFLINE},
    TAttributeEntry{"offline", FILE_ATTRIBUTE_OFFLINE},
    TAttributeEntry{"t", FILE_ATTRIBUTE_TEMPORARY},
    TAttributeEntry{"tp", FILE_ATTRIBUTE_TEMPORARY},
    TAttributeEntry{"tmp", FILE_ATTRIBUTE_TEMPORARY},
    TAttributeEntry{"temp", FILE_ATTRIBUTE_TEMPORARY},
    TAttributeEntry{"temporary", FILE_ATTRIBUTE_TEMPORARY},
    TAttributeEntry{"ni", FILE_ATTRIBUTE_NOT_CONTENT_INDEXED},
    TAttributeEntry{"nidx", FILE_ATTRIBUTE_NOT_CONTENT_INDEXED},
    TAttributeEntry{"noidx", FILE_ATTRIBUTE_NOT_CONTENT_INDEXED},
    TAttributeEntry{"notidx", FILE_ATTRIBUTE_NOT_CONTENT_INDEXED},
    TAttributeEntry{"notindx", FILE_ATTRIBUTE_NOT_CONTENT_INDEXED},
    TAttributeEntry{"notindexed", FILE_ATTRIBUTE_NOT_CONTENT_INDEXED},
    TAttributeEntry{"sp", FILE_ATTRIBUTE_SPARSE_FILE},
    TAttributeEntry{"sparse", FILE_ATTRIBUTE_SPARSE_FILE},
    TAttributeEntry{"ads", 0},
    TAttributeEntry{"alt", 0},
    TAttributeEntry{"altern", 0},
    TAttributeEntry{"alternate", 0},
    TAttributeEntry{"alternatedatastream", 0},
};

// Must stay the same shift as in TFilterEngine::passesChanges, which tests these bits. The result
// holds eight bits, so a kind of 8 or more would be lost in the cast.
constexpr uint8_t changeBit(TChangeKind kind) {
    return static_cast<uint8_t>(1U << static_cast<unsigned>(kind));
}

struct TChangeWord {
    std::string_view word;
    uint8_t changes;
};

constexpr std::array kChangeWords = {
    TChangeWord{"new", changeBit(TChangeKind::added)},
    TChangeWord{"n", changeBit(TChangeKind::added)},
    TChangeWord{"grown", changeBit(TChangeKind::grown)},
    TChangeWord{"grow", changeBit(TChangeKind::grown)},
    TChangeWord{"gr", changeBit(TChangeKind::grown)},
    TChangeWord{"shrunk", changeBit(TChangeKind::shrunk)},
    TChangeWord{"shrink", changeBit(TChangeKind::shrunk)},
    TChangeWord{"sh", changeBit(TChangeKind::shrunk)},
    TChangeWord{"unchanged", changeBit(TChangeKind::unchanged)},
    TChangeWord{"same", changeBit(TChangeKind::unchanged)},
    TChangeWord{"u", changeBit(TChangeKind::unchanged)},
};

} // namespace

// Returns 0 for an unknown word, which no listed word yields.
uint8_t changeBitsOfWord(std::string_view word) {
    const auto found = std::find_if(kChangeWords.begin(), kChangeWords.end(),
                                    [&](const TChangeWord& entry) { return entry.word == word; });
    return found == kChangeWords.end() ? 0 : found->changes;
}

uint8_t tagBitsOfWord(std::string_view word) {
    const auto found = std::find_if(kTagWords.begin(), kTagWords.end(),
                                    [&](const TTagWord& entry) { return entry.word == word; });
    return found == kTagWords.end() ? 0 : found->tags;
}

// Unlike the two lookups above, this one cannot use 0 for "unknown", as 0 marks the stream words;
// an empty optional says it instead.
std::optional<TAttributeWord> attributeOfWord(std::string_view word) {
    const auto found = std::find_if(kAttributeWords.begin(), kAttributeWords.end(),
                                    [&](const TAttributeEntry& entry) { return entry.word == word; });
    if (found == kAttributeWords.end()) {
        return std::nullopt;
    }
    return TAttributeWord{found->bit, found->bit == 0};
}

} // namespace voluscope
