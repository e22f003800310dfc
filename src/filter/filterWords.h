// The words of the filter language: subject abbreviations, combination lists, tag and
// attribute words. Used by the filter compiler; all words are lowercase.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voluscope {

// True when `word` abbreviates `keyword`: both non-empty, the same first letter, and the
// remaining letters of `word` found among the remaining letters of `keyword` in the same
// order, not necessarily adjacent ("dsz" abbreviates "disksize", "dd" nothing).
bool abbreviates(std::string_view word, std::string_view keyword);

// Splits a combination list such as "a+h-s" into its items "a", "+h", "-s". Each ",", "+"
// or "-" ends the item before it (when there is one) and gives the next item its sign ("+"
// and "-" are kept as the item's first character, "," gives none). Spaces after a separator
// are dropped, spaces before one stay in the item (which then is no valid word). An empty
// text gives no items.
std::vector<std::string> splitCombination(std::string_view text);

// The tag bits (red 1, yellow 2, green 4, blue 8) a tag word stands for, or 0 when `word`
// is none ("1"/"red"/"r", "2"/"yellow"/"y", "3"/"green"/"g", "4"/"blue"/"blu"/"b", "all"/"a").
uint8_t tagBitsOfWord(std::string_view word);

// What an attribute word stands for: a file attribute bit, or the alternate-data-stream
// property of the element.
struct TAttributeWord {
    uint32_t attributeBit = 0; // FILE_ATTRIBUTE_* bit; 0 for the stream word
    bool stream = false;       // the word names the alternate-data-stream property
};

// The meaning of an attribute word ("a", "arch", "readonly", "ads", ...), or nothing.
std::optional<TAttributeWord> attributeOfWord(std::string_view word);

// The change-kind bits (1 << TChangeKind) a change word stands for, or 0 when `word` is
// none ("new"/"n", "grown"/"grow"/"gr", "shrunk"/"shrink"/"sh", "unchanged"/"same"/"u").
uint8_t changeBitsOfWord(std::string_view word);

} // namespace voluscope
