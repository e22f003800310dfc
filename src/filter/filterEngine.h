// The compiled filter of a view: a filter text turned into masks, bounds and tag and
// attribute sets, and the judgement of one element against them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace voluscope {

class TFileSystemNode;
class TScanComparison;
struct TFileModifiedAttributes;

// The judgement of one element.
struct TFilterVerdict {
    bool visible = false;         // the element passes the filter
    bool refilterSubtree = false; // the change judged may alter the verdicts below the element;
                                  // always false for leaves and for elements that do not pass
    bool operator==(const TFilterVerdict&) const = default;
};

// The three compile error texts.
inline constexpr std::string_view kBadSizeOrDateSpecifier = "Bad size or date specifier";
inline constexpr std::string_view kBadTagSpecifier = "Bad tag specifier (red, blue, yellow...)";
inline constexpr std::string_view kBadAttributeSpecifier =
    "Bad attribute specifier (archive, readonly, hidden...)";
inline constexpr std::string_view kBadChangeSpecifier = "Bad change specifier (new, grown, shrunk...)";
// Change terms (grown>, shrunk>, :new, :change:...) judge against an earlier scan.
inline constexpr std::string_view kChangeTermsNeedComparison =
    "Change terms need a saved scan to compare with (File / Compare with saved scan..., or compare on the "
    "command line)";

// A filter, compiled once from its text and never changed afterwards, so any number of
// threads may judge with it at the same time without a lock.
class TFilterEngine {
public:
    // Compiles `filterText`: terms separated by ";" (masks, folder masks, size, age, tag and
    // attribute terms). Never fails as a whole; problems are listed by getErrors. The text is
    // lowercased here as well, so masks match case-blind whatever the caller passes.
    // Change terms judge against `comparison` (the view's scan held against an earlier
    // one, model/scanComparison.h), which the filter keeps; without one they are the
    // error kChangeTermsNeedComparison.
    explicit TFilterEngine(std::string_view filterText,
                           std::shared_ptr<const TScanComparison> comparison = nullptr);

    // The compile errors, errors of later terms first; a filter with errors must not be used.
    const std::vector<std::string>& getErrors() const { return errors_; }
    // True when the filter has no name mask and no folder mask of either kind.
    bool hasNoMasks() const {
        return nameMasks_.empty() && folderMasks_.empty() && excludedFolderMasks_.empty();
    }
    // True when the filter requires or excludes tags (so tagging must re-apply it).
    bool usesTags() const { return requiredTags_ != 0 || excludedTags_ != 0; }
    bool hasFolderMasks() const { return !folderMasks_.empty(); }
    // True when the filter has change terms (so it needs a comparison).
    bool usesChanges() const {
        return minGrowth_ >= 0 || maxGrowth_ >= 0 || minShrinkage_ >= 0 || maxShrinkage_ >= 0 ||
               requiredChanges_ != 0 || excludedChanges_ != 0;
    }

    // Whether `name` passes the name masks: no negative mask ("|" prefix) matches it, and
    // a positive mask matches it or there is none. True without masks.
    bool matchesNameMasks(std::string_view name) const;
    // Whether `name` matches an include folder mask; true without include folder masks.
    bool matchesFolderMasks(std::string_view name) const;
    // Whether `name` matches an exclude folder mask; false without exclude folder masks.
    bool matchesExcludedFolderMasks(std::string_view name) const;

    // Both folder-mask answers for one folder name, lowercasing the name once.
    struct TFolderNameMatch {
        bool excluded = false; // matchesExcludedFolderMasks
        bool included = false; // matchesFolderMasks
    };
    TFolderNameMatch matchFolderName(std::string_view name) const;

    // Judges `node` (caller holds the tree's read lock). `now` is the current FILETIME that
    // ages are measured from, `inheritedTags` the union of the tags of the node's ancestors,
    // `change` what happened to the node (no tag bits and empty names for a plain pass).
    // Containers are judged by tags and folder masks only, leaves by every term (bounds
    // inclusive; a time of 0 is very old, a time after `now` is 0 old). For folder masks a
    // stream, or the main data of a file with streams, lies where its file lies.
    TFilterVerdict evaluate(const TFileSystemNode& node, uint64_t now, uint8_t inheritedTags,
                            const TFileModifiedAttributes& change) const;

    // The compiled terms. Masks are lowercase; folder masks without their "\" or "|\".
    const std::vector<std::string>& nameMasks() const { return nameMasks_; }
    const std::vector<std::string>& folderMasks() const { return folderMasks_; }
    const std::vector<std::string>& excludedFolderMasks() const { return excludedFolderMasks_; }
    // Size bounds in bytes, -1 for none; age bounds in 100 ns ticks, 0 for none.
    int64_t minSize() const { return minSize_; }
    int64_t maxSize() const { return maxSize_; }
    int64_t minDiskSize() const { return minDiskSize_; }
    int64_t maxDiskSize() const { return maxDiskSize_; }
    uint64_t minCreationAge() const { return minCreationAge_; }
    uint64_t maxCreationAge() const { return maxCreationAge_; }
    uint64_t minAccessAge() const { return minAccessAge_; }
    uint64_t maxAccessAge() const { return maxAccessAge_; }
    uint64_t minModificationAge() const { return minModificationAge_; }
    uint64_t maxModificationAge() const { return maxModificationAge_; }
    uint8_t requiredTags() const { return requiredTags_; }
    uint8_t excludedTags() const { return excludedTags_; }
    bool requireStream() const { return requireStream_; }
    bool excludeStream() const { return excludeStream_; }
    uint32_t requiredAttributes() const { return requiredAttributes_; }
    uint32_t excludedAttributes() const { return excludedAttributes_; }
    // Change bounds in bytes of disk size, -1 for none: how much an element grew (a new
    // one grew by its whole size) or shrank. A bound asks that the element grew (shrank).
    int64_t minGrowth() const { return minGrowth_; }
    int64_t maxGrowth() const { return maxGrowth_; }
    int64_t minShrinkage() const { return minShrinkage_; }
    int64_t maxShrinkage() const { return maxShrinkage_; }
    // Change kinds as bits (1 << TChangeKind): at least one of the required, none of the
    // excluded.
    uint8_t requiredChanges() const { return requiredChanges_; }
    uint8_t excludedChanges() const { return excludedChanges_; }

private:
    // A mask ready for matching: its pattern without the "|" and whether it was negative.
    struct TMask {
        std::string pattern;
        bool negative = false;
    };
    // A mask list ready for matching.
    struct TMaskList {
        std::vector<TMask> masks;
        bool hasPositive = false;
        bool empty() const { return masks.empty(); }
    };

    bool compileSizeTerm(std::string_view term);
    bool compileAgeTerm(std::string_view term);
    bool compileTagTerm(std::string_view term);
    bool compileAttributeTerm(std::string_view term);
    bool compileChangeTerm(std::string_view term);
    bool passesChanges(const TFileSystemNode& node) const;
    bool compileFolderMask(std::string_view term);
    static TMaskList prepareMasks(const std::vector<std::string>& masks);
    static bool matchMaskList(const TMaskList& list, std::string_view lowercaseName);
    static std::string_view lowercasedInBuffer(std::string_view name);

    TFilterVerdict evaluateContainer(const TFileSystemNode& node, uint8_t inheritedTags,
                                     const TFileModifiedAttributes& change) const;
    bool passesLeaf(const TFileSystemNode& node, uint64_t now, uint8_t inheritedTags) const;

    std::vector<std::string> nameMasks_;
    std::vector<std::string> folderMasks_;
    std::vector<std::string> excludedFolderMasks_;
    int64_t minSize_ = -1;
    int64_t maxSize_ = -1;
    int64_t minDiskSize_ = -1;
    int64_t maxDiskSize_ = -1;
    uint64_t minCreationAge_ = 0;
    uint64_t maxCreationAge_ = 0;
    uint64_t minAccessAge_ = 0;
    uint64_t maxAccessAge_ = 0;
    uint64_t minModificationAge_ = 0;
    uint64_t maxModificationAge_ = 0;
    uint8_t requiredTags_ = 0;
    uint8_t excludedTags_ = 0;
    bool requireStream_ = false;
    bool excludeStream_ = false;
    uint32_t requiredAttributes_ = 0;
    uint32_t excludedAttributes_ = 0;
    int64_t minGrowth_ = -1;
    int64_t maxGrowth_ = -1;
    int64_t minShrinkage_ = -1;
    int64_t maxShrinkage_ = -1;
    uint8_t requiredChanges_ = 0;
    uint8_t excludedChanges_ = 0;
    std::shared_ptr<const TScanComparison> comparison_;
    bool specifierSeen_ = false; // the term being compiled had a valid size or age subject
    std::vector<std::string> errors_;

    TMaskList nameMaskList_;
    TMaskList folderMaskList_;
    TMaskList excludedFolderMaskList_;
};

} // namespace voluscope
