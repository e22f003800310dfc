// Compiling a filter text into a TFilterEngine, and mask matching. Terms are examined from
// the last to the first, so an earlier term overrides a later one of the same kind.
#include "filter/filterEngine.h"

#include "filter/filterWords.h"
#include "filter/wildcardMatch.h"
#include "platform/clock.h"
#include "util/textCase.h"
#include "util/utils.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>

namespace voluscope {

namespace {

// --- Size and age terms: optional subject, "<" or ">", number, unit.

enum class TBoundKind { logicalSize, diskSize, growth, shrinkage, creationAge, accessAge, modificationAge };

// Ties a word allowed before the operator to the limit it selects; parseBoundTerm also accepts
// what `abbreviates` takes for the word.
struct TSubjectWord {
    std::string_view word;
    TBoundKind kind;
};

struct TUnitWord {
    std::string_view word;
    uint64_t multiplier;
};

// The order counts: the first entry that `abbreviates` accepts decides, so a short form that fits
// several words gets the kind listed first.
constexpr TSubjectWord kSizeSubjects[] = {
    {"disksize", TBoundKind::diskSize},    {"clustersize", TBoundKind::diskSize},
    {"filesize", TBoundKind::logicalSize}, {"logicalsize", TBoundKind::logicalSize},
    {"size", TBoundKind::logicalSize},     {"grown", TBoundKind::growth},
    {"shrunk", TBoundKind::shrinkage},
};

// Units are compared whole, not abbreviated, and there is no entry for an empty unit, so a size
// term has to name one. Each step is a factor of 1024.
constexpr TUnitWord kSizeUnits[] = {
    {"b", 1}, {"kb", 1ULL << 10}, {"mb", 1ULL << 20}, {"gb", 1ULL << 30}, {"tb", 1ULL << 40},
};

// These words yield only the three age kinds, which the switch in compileAgeTerm relies on for its
// default.
constexpr TSubjectWord kAgeSubjects[] = {
    {"create", TBoundKind::creationAge},       {"creation", TBoundKind::creationAge},
    {"accessed", TBoundKind::accessAge},       {"modify", TBoundKind::modificationAge},
    {"modified", TBoundKind::modificationAge}, {"modification", TBoundKind::modificationAge},
};

// Seconds are the base of the age units below, where a month counts as 30 days and a year as 365.
constexpr uint64_t kMinute = 60;
constexpr uint64_t kHour = 3600;
constexpr uint64_t kDay = 86400;

// Seconds per unit; "m" is minutes, never months.
constexpr TUnitWord kAgeUnits[] = {
    {"seconds", 1},       {"secs", 1},           {"sec", 1},           {"s", 1},
    {"minutes", kMinute}, {"mins", kMinute},     {"min", kMinute},     {"m", kMinute},
    {"hours", kHour},     {"hour", kHour},       {"h", kHour},         {"days", kDay},
    {"day", kDay},        {"d", kDay},           {"weeks", 7 * kDay},  {"week", 7 * kDay},
    {"w", 7 * kDay},      {"months", 30 * kDay}, {"month", 30 * kDay}, {"years", 365 * kDay},
    {"year", 365 * kDay}, {"y", 365 * kDay},
};

// A parsed limit in base units: bytes for a size term, seconds for an age term. The compile
// methods convert it to what the engine stores.
struct TBoundTerm {
    TBoundKind kind;
    bool minimum;   // ">" sets the minimum, "<" the maximum
    uint64_t value; // number x unit multiplier, saturated at the largest 64-bit value
};

// The builtin returns true on overflow. Clamping keeps an oversized limit very large, where a
// wrapped product could turn it into a small one.
uint64_t saturatingMultiply(uint64_t a, uint64_t b) {
    uint64_t product;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<uint64_t>::max() : product;
}

// Parses a size or age term. Answers nothing when the term is not of the kind; sets
// `specifierSeen` as soon as the operator and subject are accepted, so a term that then
// fails on its number or unit can be reported.
std::optional<TBoundTerm> parseBoundTerm(std::string_view term, std::span<const TSubjectWord> subjects,
                                         TBoundKind defaultKind, std::span<const TUnitWord> units,
                                         bool& specifierSeen) {
    // npos is the largest size_t, so the minimum is the first operator present, and is npos only
    // when both are absent.
    const size_t operatorPos = std::min(term.find('<'), term.find('>'));
    if (operatorPos == std::string_view::npos) {
        return std::nullopt;
    }
    TBoundKind kind = defaultKind;
    const std::string_view subject = trimmed(term.substr(0, operatorPos));
    // Without a subject the default kind stays: disk size for size terms, modification age for age
    // terms.
    if (!subject.empty()) {
        const auto found = std::find_if(subjects.begin(), subjects.end(), [&](const TSubjectWord& entry) {
            return abbreviates(subject, entry.word);
        });
        if (found == subjects.end()) {
            // Leaves `specifierSeen` as it was, so a term with an unknown subject is not reported
            // on this account and can still be taken by another compile method.
            return std::nullopt;
        }
        kind = found->kind;
    }
    // The flag alone is no error. For ">5d" the size attempt sets it and fails on the unit "d",
    // then the age attempt accepts the term and the constructor ignores the flag.
    specifierSeen = true;

    const std::string_view rest = trimmed(term.substr(operatorPos + 1));
    uint64_t number = 0;
    size_t digitsEnd = 0;
    while (digitsEnd < rest.size() && rest[digitsEnd] >= '0' && rest[digitsEnd] <= '9') {
        // Both the multiplication and the addition clamp, so once the number has reached the
        // maximum, further digits leave it there.
        number = saturatingMultiply(number, 10);
        const uint64_t digit = static_cast<uint64_t>(rest[digitsEnd] - '0');
        number = number > std::numeric_limits<uint64_t>::max() - digit ? std::numeric_limits<uint64_t>::max()
                                                                       : number + digit;
        ++digitsEnd;
    }
    // Whatever follows the digits must be a unit. "> 10 mb" gives 10 and "mb", but "1.5mb" leaves
    // ".5mb", which is no unit, so fractions are refused.
    const std::string_view unit = trimmed(rest.substr(digitsEnd));
    const auto found =
        std::find_if(units.begin(), units.end(), [&](const TUnitWord& entry) { return entry.word == unit; });
    if (found == units.end()) {
        return std::nullopt;
    }
    // ">2kb" becomes a minimum disk size of 2 x 1024 = 2048.
    return TBoundTerm{kind, term[operatorPos] == '>', saturatingMultiply(number, found->multiplier)};
}

// Strips a leading "|" (the negation of a tag or attribute term) and the blanks after it.
std::string_view stripNegation(std::string_view term, bool& negated) {
    // The emptiness test must come first, since front() needs at least one character.
    negated = !term.empty() && term.front() == '|';
    return negated ? trimmed(term.substr(1)) : term;
}

// Applies every item of a combination list: a leading "-" negates the item, then a leading
// "+" is dropped; `apply(word, negated)` answers whether the word was valid.
template <typename Apply>
void applyCombination(std::string_view list, bool termNegated, Apply apply) {
    for (const std::string& item : splitCombination(list)) {
        std::string_view word = item;
        bool itemNegated = false;
        if (!word.empty() && word.front() == '-') {
            itemNegated = true;
            word.remove_prefix(1);
        }
        // Signs are read in this order only: "-+x" gives a negated "x", while "+-x" loses just the
        // "+" and passes "-x" on as the word.
        if (!word.empty() && word.front() == '+') {
            word.remove_prefix(1);
        }
        // Two negations cancel out: an item "-x" in a term that starts with "|" is required, not
        // excluded.
        apply(word, itemNegated != termNegated);
    }
}

} // namespace

// --- Compiling.

TFilterEngine::TFilterEngine(std::string_view filterText, std::shared_ptr<const TScanComparison> comparison)
    : comparison_(std::move(comparison)) {
    std::vector<std::string> terms;
    for (size_t start = 0;;) {
        const size_t end = filterText.find(';', start);
        // For the last piece `end` is npos and the length exceeds what is left, which substr cuts
        // to the rest. A text ending in ";" gives an empty piece, which is skipped.
        const std::string_view piece = trimmed(filterText.substr(start, end - start));
        if (!piece.empty()) {
            // Lowercasing here lets the word tables and masks be compared directly; element names
            // are lowercased when they are matched.
            terms.push_back(toLowercase(piece));
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }

    std::vector<std::string> keptReversed;
    // Limits are overwritten as the loop goes on: for ">1kb;>5mb" the minimum is first set to 5 MB
    // and then to 1024 bytes, which remains.
    for (auto term = terms.rbegin(); term != terms.rend(); ++term) {
        specifierSeen_ = false;
        // The first method that accepts a term ends the chain, so a word known both as a tag and
        // as a change counts as a tag. A term that all of them refuse becomes a name mask.
        if (compileSizeTerm(*term) || compileAgeTerm(*term) || compileTagTerm(*term) ||
            compileAttributeTerm(*term) || compileChangeTerm(*term) || compileFolderMask(*term)) {
            continue;
        }
        // Only reached when no method took the term. It is reported as a bad size or date and also
        // kept as a name mask.
        if (specifierSeen_) {
            errors_.emplace_back(kBadSizeOrDateSpecifier);
        }
        keptReversed.push_back(std::move(*term));
    }
    // Has to wait until all terms are compiled, since any of them may be the one that uses
    // changes.
    if (usesChanges() && !comparison_) {
        errors_.emplace_back(kChangeTermsNeedComparison);
    }
    // The kept terms were collected last first; reading them backwards restores the order of the
    // text.
    nameMasks_.assign(std::make_move_iterator(keptReversed.rbegin()),
                      std::make_move_iterator(keptReversed.rend()));
    // Folder masks were met last first; keep them in the order of the text.
    std::reverse(folderMasks_.begin(), folderMasks_.end());
    std::reverse(excludedFolderMasks_.begin(), excludedFolderMasks_.end());

    // Prepared from the final masks, so this comes last. prepareMasks drops empty masks, so a
    // prepared list can be empty while its source vector is not; the exclusion checks use that
    // difference.
    nameMaskList_ = prepareMasks(nameMasks_);
    folderMaskList_ = prepareMasks(folderMasks_);
    excludedFolderMaskList_ = prepareMasks(excludedFolderMasks_);
}

bool TFilterEngine::compileSizeTerm(std::string_view term) {
    const auto bound = parseBoundTerm(term, kSizeSubjects, TBoundKind::diskSize, kSizeUnits, specifierSeen_);
    if (!bound) {
        return false;
    }
    // The stored limits are signed. Clamping before the cast keeps a saturated 64-bit value from
    // turning negative.
    const auto bytes =
        static_cast<int64_t>(std::min<uint64_t>(bound->value, std::numeric_limits<int64_t>::max()));
    if (bound->kind == TBoundKind::logicalSize) {
        (bound->minimum ? minSize_ : maxSize_) = bytes;
    } else if (bound->kind == TBoundKind::growth) {
        (bound->minimum ? minGrowth_ : maxGrowth_) = bytes;
    } else if (bound->kind == TBoundKind::shrinkage) {
        (bound->minimum ? minShrinkage_ : maxShrinkage_) = bytes;
    } else {
        (bound->minimum ? minDiskSize_ : maxDiskSize_) = bytes;
    }
    return true;
}

bool TFilterEngine::compileAgeTerm(std::string_view term) {
    const auto bound =
        parseBoundTerm(term, kAgeSubjects, TBoundKind::modificationAge, kAgeUnits, specifierSeen_);
    if (!bound) {
        return false;
    }
    // Ages are stored in file time ticks. The product saturates again, so a huge age stays a huge
    // limit.
    const uint64_t ticks = saturatingMultiply(bound->value, platform::kFileTimeTicksPerSecond);
    switch (bound->kind) {
    case TBoundKind::creationAge:
        (bound->minimum ? minCreationAge_ : maxCreationAge_) = ticks;
        break;
    case TBoundKind::accessAge:
        (bound->minimum ? minAccessAge_ : maxAccessAge_) = ticks;
        break;
    default:
        (bound->minimum ? minModificationAge_ : maxModificationAge_) = ticks;
        break;
    }
    return true;
}

bool TFilterEngine::compileTagTerm(std::string_view term) {
    bool negated;
    term = stripNegation(trimmed(term), negated);
    if (term.empty() || term.front() != ':') {
        return false;
    }
    term = trimmed(term.substr(1));
    // Bits accumulate, so several tag terms add up, unlike size and age limits, where the earlier
    // term replaces the later one.
    const auto applyTags = [this](uint8_t tags, bool excluded) {
        (excluded ? excludedTags_ : requiredTags_) |= tags;
    };

    std::string_view list;
    if (term.starts_with("tag:")) {
        list = term.substr(4);
    } else if (term.starts_with("tags:")) {
        list = term.substr(5);
    } else {
        // Without "tag:" only a single tag word makes a tag term.
        const uint8_t tags = tagBitsOfWord(term);
        // Not an error yet: the word may belong to an attribute or change term, which are tried
        // next.
        if (tags == 0) {
            return false;
        }
        applyTags(tags, negated);
        return true;
    }
    applyCombination(trimmed(list), negated, [&](std::string_view word, bool excluded) {
        const uint8_t tags = tagBitsOfWord(word);
        if (tags == 0) {
            // The term is already known to be a tag list, so a bad word is reported, the other
            // words still apply, and the term does not end up as a name mask.
            errors_.emplace_back(kBadTagSpecifier);
            return;
        }
        applyTags(tags, excluded);
    });
    return true;
}

bool TFilterEngine::compileAttributeTerm(std::string_view term) {
    bool negated;
    term = stripNegation(trimmed(term), negated);
    std::string_view list;
    // The prefix is matched with its colon, so no blank may stand between ":" and "attr:". Tag and
    // change terms do allow one there.
    if (term.starts_with(":attr:")) {
        list = term.substr(6);
    } else if (term.starts_with(":attrs:")) {
        list = term.substr(7);
    } else {
        return false;
    }
    applyCombination(trimmed(list), negated, [&](std::string_view word, bool excluded) {
        // A word names either an attribute bit or the stream property, which has flags of its own
        // because it is not part of the bit mask.
        const auto attribute = attributeOfWord(word);
        if (!attribute) {
            errors_.emplace_back(kBadAttributeSpecifier);
        } else if (attribute->stream) {
            (excluded ? excludeStream_ : requireStream_) = true;
        } else {
            (excluded ? excludedAttributes_ : requiredAttributes_) |= attribute->attributeBit;
        }
    });
    return true;
}

// Follows the same scheme as compileTagTerm, and runs after it, so it only sees words that are not
// tags.
bool TFilterEngine::compileChangeTerm(std::string_view term) {
    bool negated;
    term = stripNegation(trimmed(term), negated);
    if (term.empty() || term.front() != ':') {
        return false;
    }
    term = trimmed(term.substr(1));
    const auto applyChanges = [this](uint8_t changes, bool excluded) {
        (excluded ? excludedChanges_ : requiredChanges_) |= changes;
    };
    std::string_view list;
    if (term.starts_with("change:")) {
        list = term.substr(7);
    } else if (term.starts_with("changes:")) {
        list = term.substr(8);
    } else {
        // Without "change:" only a single change word makes a change term.
        const uint8_t changes = changeBitsOfWord(term);
        // A single word that is not a change word either is left over and, with its colon, becomes
        // a name mask.
        if (changes == 0) {
            return false;
        }
        applyChanges(changes, negated);
        return true;
    }
    applyCombination(trimmed(list), negated, [&](std::string_view word, bool excluded) {
        const uint8_t changes = changeBitsOfWord(word);
        if (changes == 0) {
            // As with tags, a bad word in an explicit list is reported without discarding the rest
            // of the list.
            errors_.emplace_back(kBadChangeSpecifier);
            return;
        }
        applyChanges(changes, excluded);
    });
    return true;
}

// A leading backslash marks a folder mask and "|" before it an exclusion, with no blank between
// the two. A further "|" after the backslash stays in the mask, where prepareMasks reads it as a
// negative mask.
bool TFilterEngine::compileFolderMask(std::string_view term) {
    if (term.starts_with("\\")) {
        folderMasks_.emplace_back(term.substr(1));
        return true;
    }
    if (term.starts_with("|\\")) {
        excludedFolderMasks_.emplace_back(term.substr(2));
        return true;
    }
    return false;
}

// --- Mask matching.

TFilterEngine::TMaskList TFilterEngine::prepareMasks(const std::vector<std::string>& masks) {
    TMaskList list;
    for (const std::string& mask : masks) {
        const bool negative = mask.starts_with('|');
        std::string pattern = negative ? mask.substr(1) : mask;
        if (pattern.empty()) {
            continue; // an empty mask, or a lone "|", matches nothing and counts for nothing
        }
        // Counts only masks that are kept, so an empty one cannot make matchMaskList demand a
        // positive hit.
        list.hasPositive = list.hasPositive || !negative;
        list.masks.push_back(TMask{std::move(pattern), negative});
    }
    return list;
}

// The view points into the shared buffer and holds only until the next call on the same thread, so
// a caller must finish with one name before asking for another.
std::string_view TFilterEngine::lowercasedInBuffer(std::string_view name) {
    // One buffer per thread: judging millions of elements must not allocate per name.
    thread_local std::string buffer;
    // Needed because appendLowercase adds to the buffer; the previous name would otherwise stay in
    // front.
    buffer.clear();
    appendLowercase(name, buffer);
    return buffer;
}

// Negative masks win regardless of their position, so the loop cannot stop at the first positive
// hit.
bool TFilterEngine::matchMaskList(const TMaskList& list, std::string_view lowercaseName) {
    bool positiveHit = false;
    for (const TMask& mask : list.masks) {
        if (!mask.negative && positiveHit) {
            continue; // another positive hit changes nothing
        }
        if (wildcardMatch(lowercaseName, mask.pattern)) {
            if (mask.negative) {
                return false; // a negative hit decides
            }
            positiveHit = true;
        }
    }
    // With negative masks only, a name that hits none of them passes. An empty list accepts every
    // name, which matchFolderName relies on.
    return positiveHit || !list.hasPositive;
}

bool TFilterEngine::matchesNameMasks(std::string_view name) const {
    // The test for an empty list comes first to spare lowercasing when there is nothing to match.
    return nameMaskList_.empty() || matchMaskList(nameMaskList_, lowercasedInBuffer(name));
}

bool TFilterEngine::matchesFolderMasks(std::string_view name) const {
    return folderMaskList_.empty() || matchMaskList(folderMaskList_, lowercasedInBuffer(name));
}

bool TFilterEngine::matchesExcludedFolderMasks(std::string_view name) const {
    // Tests the masks as written, not the prepared list: without any exclusion term nothing is
    // excluded. If terms exist but all their masks were dropped as empty, as with a lone "|\",
    // every folder name is excluded.
    if (excludedFolderMasks_.empty()) {
        return false;
    }
    return excludedFolderMaskList_.empty() ||
           matchMaskList(excludedFolderMaskList_, lowercasedInBuffer(name));
}

// Gives the results of matchesFolderMasks and matchesExcludedFolderMasks together while
// lowercasing the name once. A change to the rules there must be repeated here.
TFilterEngine::TFolderNameMatch TFilterEngine::matchFolderName(std::string_view name) const {
    if (folderMaskList_.empty() && excludedFolderMaskList_.empty()) {
        // With both prepared lists empty the name plays no part: every folder is included, and it
        // is excluded exactly when an exclusion term was given.
        return {!excludedFolderMasks_.empty(), true};
    }
    const std::string_view lowercaseName = lowercasedInBuffer(name);
    TFolderNameMatch match;
    // The explicit test is needed because matchMaskList accepts everything for an empty list,
    // which would exclude all folders when no exclusion was written.
    match.excluded = !excludedFolderMasks_.empty() && matchMaskList(excludedFolderMaskList_, lowercaseName);
    match.included = matchMaskList(folderMaskList_, lowercaseName);
    return match;
}

} // namespace voluscope
