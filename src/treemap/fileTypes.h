// What fills a subtree by kind of file: the files counted per file class of the settings
// (the legend of the File Classes style) and per extension, plus those of no class ("other")
// and those without an extension; and the name masks that show exactly one row's files.
// Knows no tree: whoever walks the files hands each one to TFileTypeCounter.
#pragma once

#include "config/fileGroup.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace voluscope {

struct TFileTypeCount {
    int64_t files = 0;
    int64_t size = 0;
    int64_t diskSize = 0;

    void add(int64_t fileSize, int64_t fileDiskSize) {
        ++files;
        size += fileSize;
        diskSize += fileDiskSize;
    }
    void add(const TFileTypeCount& other) {
        files += other.files;
        size += other.size;
        diskSize += other.diskSize;
    }
    bool operator==(const TFileTypeCount&) const = default;
};

enum class TFileTypeKind : uint8_t {
    fileClass,   // a file class of the settings
    other,       // files with an extension that no class lists
    noExtension, // files whose name has no extension
    extension,   // one extension below a class or below "other"
};

inline constexpr std::string_view kOtherTypesName = "other";
inline constexpr std::string_view kNoExtensionName = "no extension";

struct TFileTypeRow {
    TFileTypeKind kind = TFileTypeKind::extension;
    // The class's description, "other", "no extension", or the extension (ASCII lowercase,
    // without the dot).
    std::string name;
    // The class in the settings' list (a class row and the extension rows below it); -1
    // for "other", "no extension" and the rows below "other".
    int32_t classIndex = -1;
    TFileTypeCount count;
    // The extension rows below a class or "other", largest first; empty for the others.
    std::vector<TFileTypeRow> extensions;

    bool operator==(const TFileTypeRow&) const = default;
};

struct TFileTypeTable {
    // One row per file class of the settings, then "other" and "no extension", ordered by
    // size, largest first (equal sizes keep that order).
    std::vector<TFileTypeRow> groups;
    TFileTypeCount total;      // every file counted
    int64_t focusDiskSize = 0; // what the share column divides by

    bool operator==(const TFileTypeTable&) const = default;
};

// The extension of a file name as the table groups it: the text after the last dot, ASCII
// lowercased; empty when the name has no dot or ends with one.
std::string fileExtensionOf(std::string_view name);

// Sorts file names into the classes of `classes` (the first class that has an extension
// matching the name, and in it the first such extension, as the File Classes style colours
// them) and into extensions. Keeps its own copy of what it needs of the classes.
class TFileTypeMatcher {
public:
    explicit TFileTypeMatcher(const std::vector<TFileGroup>& classes);

    // Where a name goes: its class (an index into the classes) or kOtherGroup or
    // kNoExtensionGroup, and the extension it is counted under (ASCII lowercase; empty for
    // no extension). The view stays valid until the next call.
    static constexpr int32_t kOtherGroup = -1;
    static constexpr int32_t kNoExtensionGroup = -2;
    struct TPlace {
        int32_t group = kNoExtensionGroup;
        std::string_view extension;
    };
    TPlace place(std::string_view name);
    // The end of a name that alone decides its place: from the dot that opens the longest
    // suffix a class extension could match (one dot more than any class extension holds),
    // or from the first dot; empty for a name without a dot. Names with the same tail (letter
    // case aside) have the same place.
    std::string_view decidingTail(std::string_view name) const;

    size_t classCount() const { return classNames_.size(); }
    const std::string& className(size_t index) const { return classNames_[index]; }

protected:
    // Hashing that looks up a std::string_view without making a string.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    template <typename Value>
    using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

private:
    // The first class listing an extension and the extension's first place in that class.
    struct TClassMatch {
        int32_t classIndex = 0;
        int32_t rank = 0;
    };

    std::vector<std::string> classNames_;
    std::vector<std::vector<std::string>> classExtensions_; // ASCII lowercase, list order
    TextMap<TClassMatch> matchOf_;
    size_t maxDots_ = 0;  // the most dots a class extension holds
    std::string lowered_; // scratch: the name being placed, lowercased
};

// Counts files by where TFileTypeMatcher places them.
class TFileTypeCounter : private TFileTypeMatcher {
public:
    explicit TFileTypeCounter(const std::vector<TFileGroup>& classes);
    TFileTypeCounter(const TFileTypeCounter&) = delete; // the tails point into the counts
    TFileTypeCounter& operator=(const TFileTypeCounter&) = delete;

    // Counts one file.
    void add(std::string_view name, int64_t size, int64_t diskSize);
    // The table of what was counted so far.
    TFileTypeTable table(int64_t focusDiskSize) const;

private:
    // Per class, then "other" last: the counts per extension.
    std::vector<TextMap<TFileTypeCount>> counts_;
    TFileTypeCount noExtension_;
    // Each deciding tail met so far (lowercased) and the count its files go to: one lookup
    // per file once the tail is known.
    TextMap<TFileTypeCount*> countOfTail_;
    std::string loweredTail_; // scratch
    // The last tail as it stood in its name, and its count: files of one folder often share
    // their extension, and then need no lookup at all.
    std::string lastTail_;
    TFileTypeCount* lastCount_ = nullptr;
};

// Which files of a table's row the map highlights (the others are dimmed): a class, a class's
// extension, "other", an extension below "other" or "no extension".
class TFileTypeHighlight {
public:
    TFileTypeHighlight(const TFileTypeRow& row, const std::vector<TFileGroup>& classes);
    // Whether a file of this name belongs to the row. Not thread-safe (one scratch buffer):
    // the painting thread alone asks.
    bool matches(std::string_view name) const;

private:
    mutable TFileTypeMatcher matcher_;
    int32_t group_;
    std::string extension_; // empty: the whole group
};

// The name masks whose filter shows exactly the files of `row` (a row of a table made with
// `classes`): positive masks "*.ext" for its extensions and negative masks "|*.ext" for the
// extensions of the classes (and earlier extensions of its own class) that win over them.
std::vector<std::string> fileTypeMasks(const TFileTypeRow& row, const std::vector<TFileGroup>& classes);

// `filterText` with its name masks replaced by `masks`; its other terms (folder masks,
// size, age, tag and attribute terms) stay, after the masks.
std::string filterWithMasks(std::string_view filterText, const std::vector<std::string>& masks);

} // namespace voluscope
