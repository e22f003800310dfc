// Counting files by class and extension, and the masks of a row.
#include "treemap/fileTypes.h"

#include "filter/filterEngine.h"
#include "util/utils.h"

#include <algorithm>

namespace voluscope {

namespace {

// Only A to Z change. Other bytes, such as those of UTF-8 sequences, pass through, so a lowered
// text keeps its length and its dots stay in place.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string asciiLowered(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), asciiLower);
    return lowered;
}

// Largest first; equal sizes keep their order.
void sortBySize(std::vector<TFileTypeRow>& rows) {
    // The stable sort matters to table(), which puts rows in the order wanted for ties before it
    // calls this.
    std::stable_sort(rows.begin(), rows.end(), [](const TFileTypeRow& a, const TFileTypeRow& b) {
        return a.count.size > b.count.size;
    });
}

// Whether a file name can end with both "." + a and "." + b: one equals the other or ends
// with "." and the other.
bool extensionsOverlap(std::string_view a, std::string_view b) {
    // After the swap a is the longer text, so one ends_with test covers both directions.
    if (a.size() < b.size()) {
        std::swap(a, b);
    }
    // The dot test keeps partial words apart. For "tar.gz" and "gz" the character at 6 - 2 - 1 = 3
    // is a dot, so they overlap; for "xgz" and "gz" the character at 0 is "x", so they do not.
    return a == b || (a.size() > b.size() && a.ends_with(b) && a[a.size() - b.size() - 1] == '.');
}

// Keeps the order of first appearance. The linear search is repeated for each mask added, so the
// cost grows with the square of the list length.
void appendUnique(std::vector<std::string>& masks, std::string mask) {
    if (std::find(masks.begin(), masks.end(), mask) == masks.end()) {
        masks.push_back(std::move(mask));
    }
}

} // namespace

std::string fileExtensionOf(std::string_view name) {
    const size_t dot = name.rfind('.');
    // A trailing dot counts as no extension. A leading dot is nothing special: ".profile" has the
    // extension "profile".
    if (dot == std::string_view::npos || dot + 1 == name.size()) {
        return {};
    }
    return asciiLowered(name.substr(dot + 1));
}

TFileTypeMatcher::TFileTypeMatcher(const std::vector<TFileGroup>& classes) {
    for (size_t index = 0; index < classes.size(); ++index) {
        classNames_.push_back(classes[index].description);
        std::vector<std::string>& extensions = classExtensions_.emplace_back();
        for (const std::string& extension : classes[index].extensions) {
            // Empty extensions are stored too, though they never enter matchOf_, so that a rank
            // stays equal to the position in the class's own list.
            extensions.push_back(asciiLowered(extension));
            // Counts the dots inside an extension, so "tar.gz" adds one. decidingTail relies on
            // this maximum to know how far back in a name a match can begin.
            maxDots_ =
                std::max(maxDots_, static_cast<size_t>(std::count(extension.begin(), extension.end(), '.')));
            if (!extensions.back().empty()) {
                // The first class listing an extension, at its first place there, wins.
                matchOf_.try_emplace(
                    extensions.back(),
                    TClassMatch{static_cast<int32_t>(index), static_cast<int32_t>(extensions.size() - 1)});
            }
        }
    }
}

// Reuses lowered_ as the buffer, so an extension returned for a name of no class points into it
// and is overwritten by the next call.
TFileTypeMatcher::TPlace TFileTypeMatcher::place(std::string_view name) {
    lowered_.assign(name);
    std::transform(lowered_.begin(), lowered_.end(), lowered_.begin(), asciiLower);
    const std::string_view lowered = lowered_;
    // Every text after a dot is an extension the name may match; the best match is that of
    // the earliest class, at its earliest place there.
    const TClassMatch* best = nullptr;
    if (!matchOf_.empty()) {
        // Tries the suffixes from longest to shortest, but length does not decide. For "a.tar.gz"
        // both "tar.gz" and "gz" are looked up; if class 0 lists "gz" and class 1 lists "tar.gz",
        // the file goes to class 0.
        for (size_t dot = lowered.find('.'); dot != std::string_view::npos;
             dot = lowered.find('.', dot + 1)) {
            const auto found = matchOf_.find(lowered.substr(dot + 1));
            if (found != matchOf_.end() &&
                (!best || found->second.classIndex < best->classIndex ||
                 (found->second.classIndex == best->classIndex && found->second.rank < best->rank))) {
                best = &found->second;
            }
        }
    }
    if (best) {
        // Returns the listed extension that matched, which can hold dots, rather than the text
        // after the last dot.
        return {best->classIndex,
                classExtensions_[static_cast<size_t>(best->classIndex)][static_cast<size_t>(best->rank)]};
    }
    // No class matched, so the name is grouped by the same rule as in fileExtensionOf.
    const size_t dot = lowered.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == lowered.size()) {
        return {kNoExtensionGroup, {}};
    }
    return {kOtherGroup, lowered.substr(dot + 1)};
}

std::string_view TFileTypeMatcher::decidingTail(std::string_view name) const {
    size_t dots = 0;
    size_t tail = std::string_view::npos;
    // Scans from the end. The test comes before the decrement, so the unsigned index stops at 0
    // and an empty name skips the loop.
    for (size_t at = name.size(); at-- > 0;) {
        if (name[at] == '.') {
            tail = at;
            // An extension with maxDots_ dots needs one more dot in front of it. With maxDots_ =
            // 1, "x.y.tar.gz" stops at its second dot from the end and yields ".tar.gz"; "y.gz"
            // has fewer dots and yields ".gz".
            if (++dots > maxDots_) {
                break;
            }
        }
    }
    return tail == std::string_view::npos ? std::string_view() : name.substr(tail);
}

TFileTypeCounter::TFileTypeCounter(const std::vector<TFileGroup>& classes)
    : TFileTypeMatcher(classes), counts_(classes.size() + 1) {}

// Finds the count for a file in up to three stages: the tail of the previous file, then the known
// tails, then a full placement. All three must lead to the same count, which holds because the
// tail alone decides the place.
void TFileTypeCounter::add(std::string_view name, int64_t size, int64_t diskSize) {
    const std::string_view tail = decidingTail(name);
    if (tail.empty()) {
        noExtension_.add(size, diskSize);
        return;
    }
    // Compares the tail as written, without lowercasing. ".JPG" after ".jpg" therefore misses
    // here, but the lookup below still leads it to the same count.
    if (lastCount_ && tail == lastTail_) {
        lastCount_->add(size, diskSize);
        return;
    }
    loweredTail_.assign(tail);
    std::transform(loweredTail_.begin(), loweredTail_.end(), loweredTail_.begin(), asciiLower);
    auto known = countOfTail_.find(loweredTail_);
    if (known == countOfTail_.end()) {
        // The first file with this tail: the slow way, once.
        const TPlace place = TFileTypeMatcher::place(loweredTail_);
        // Stays in use for a tail such as ".", which is not empty but has no extension after its
        // dot.
        TFileTypeCount* count = &noExtension_;
        if (place.group != kNoExtensionGroup) {
            TextMap<TFileTypeCount>& counts =
                place.group == kOtherGroup ? counts_.back() : counts_[static_cast<size_t>(place.group)];
            // The extension may be a view into the matcher's scratch buffer, so the key is copied.
            // The address can be kept because an unordered_map does not move its elements on a
            // rehash, and counts_ is not resized after construction.
            count = &counts.try_emplace(std::string(place.extension)).first->second;
        }
        // Several tails may share one count: if the longest class extension holds one dot, ".a.gz"
        // and ".b.gz" are separate entries that can both lead to "gz".
        known = countOfTail_.emplace(loweredTail_, count).first;
    }
    lastTail_.assign(tail);
    lastCount_ = known->second;
    lastCount_->add(size, diskSize);
}

// Builds the table from scratch and leaves the counts alone, so it can be called between two
// additions. A class without files still gets its row, with zero counts.
TFileTypeTable TFileTypeCounter::table(int64_t focusDiskSize) const {
    TFileTypeTable table;
    table.focusDiskSize = focusDiskSize;
    for (size_t group = 0; group < counts_.size(); ++group) {
        // The slot after the last class is "other", as laid out in the constructor.
        const bool isOther = group == classCount();
        TFileTypeRow row;
        row.kind = isOther ? TFileTypeKind::other : TFileTypeKind::fileClass;
        row.name = isOther ? std::string(kOtherTypesName) : className(group);
        row.classIndex = isOther ? -1 : static_cast<int32_t>(group);
        for (const auto& [extension, count] : counts_[group]) {
            row.extensions.push_back(
                TFileTypeRow{TFileTypeKind::extension, extension, row.classIndex, count, {}});
            // A group's count is the sum of its extensions and the total is the sum of the groups,
            // so each file enters the total once.
            row.count.add(count);
        }
        // Names first, so that equal sizes come in the order of their names.
        std::sort(row.extensions.begin(), row.extensions.end(),
                  [](const TFileTypeRow& a, const TFileTypeRow& b) { return a.name < b.name; });
        sortBySize(row.extensions);
        table.total.add(row.count);
        table.groups.push_back(std::move(row));
    }
    // Appended after "other" and before the sort, so that groups of equal size keep the order of
    // classes, "other", "no extension".
    TFileTypeRow none;
    none.kind = TFileTypeKind::noExtension;
    none.name = std::string(kNoExtensionName);
    none.count = noExtension_;
    table.total.add(none.count);
    table.groups.push_back(std::move(none));
    sortBySize(table.groups);
    return table;
}

// The row's class index is used as it stands, so `classes` must be the list the table was made
// with.
TFileTypeHighlight::TFileTypeHighlight(const TFileTypeRow& row, const std::vector<TFileGroup>& classes)
    : matcher_(classes), group_(row.classIndex) {
    switch (row.kind) {
    case TFileTypeKind::fileClass:
        break;
    case TFileTypeKind::other:
        group_ = TFileTypeMatcher::kOtherGroup;
        break;
    case TFileTypeKind::noExtension:
        group_ = TFileTypeMatcher::kNoExtensionGroup;
        break;
    case TFileTypeKind::extension:
        // An extension row with a negative class index sits below "other".
        group_ = row.classIndex >= 0 ? row.classIndex : TFileTypeMatcher::kOtherGroup;
        extension_ = row.name;
        break;
    }
}

bool TFileTypeHighlight::matches(std::string_view name) const {
    const TFileTypeMatcher::TPlace place = matcher_.place(name);
    // The row's extension is compared without lowering, since rows and places both carry it in
    // lowercase. The group must match as well, because one extension can be the end of a name that
    // a class claims through a longer one.
    return place.group == group_ && (extension_.empty() || place.extension == extension_);
}

std::vector<std::string> fileTypeMasks(const TFileTypeRow& row, const std::vector<TFileGroup>& classes) {
    std::vector<std::string> positive;
    std::vector<std::string> negative;
    // The extensions listed before (classIndex, rank) that win over `extension`.
    const auto addWinners = [&](std::string_view extension, size_t classIndex, size_t rank) {
        // Walks the classes in the order place() ranks them: earlier classes in full, then the
        // row's own class only up to `rank`. A rank of 0 therefore takes nothing from the own
        // class.
        for (size_t index = 0; index <= classIndex && index < classes.size(); ++index) {
            const std::vector<std::string>& list = classes[index].extensions;
            const size_t end = index == classIndex ? std::min(rank, list.size()) : list.size();
            for (size_t at = 0; at < end; ++at) {
                const std::string winner = asciiLowered(list[at]);
                if (!winner.empty() && winner != extension && extensionsOverlap(winner, extension)) {
                    // A different extension that can end the same name takes those files. If class
                    // 0 lists "tar.gz", the row "gz" of class 1 needs "|*.tar.gz", or it would
                    // also show a.tar.gz.
                    appendUnique(negative, "|*." + winner);
                } else if (winner == extension && index != classIndex) {
                    // An earlier class lists the very same extension and so gets all its files;
                    // the negative mask cancels the positive one.
                    appendUnique(negative, "|*." + winner);
                }
            }
        }
    };
    // The place of `extension` in class `classIndex`: its first listing.
    const auto rankIn = [&](std::string_view extension, size_t classIndex) {
        const std::vector<std::string>& list = classes[classIndex].extensions;
        for (size_t at = 0; at < list.size(); ++at) {
            if (asciiLowered(list[at]) == extension) {
                return at;
            }
        }
        // An extension that is not listed gets the position past the end, which makes addWinners
        // look at the whole class.
        return list.size();
    };
    switch (row.kind) {
    case TFileTypeKind::fileClass:
    case TFileTypeKind::extension:
        // The rows below "other" carry -1 and go on to the code after this block.
        if (row.classIndex >= 0 && static_cast<size_t>(row.classIndex) < classes.size()) {
            const size_t classIndex = static_cast<size_t>(row.classIndex);
            if (row.kind == TFileTypeKind::fileClass) {
                // The whole class: every extension it lists, less what earlier classes take.
                for (const std::string& listed : classes[classIndex].extensions) {
                    const std::string extension = asciiLowered(listed);
                    if (!extension.empty()) {
                        appendUnique(positive, "*." + extension);
                        // Rank 0 leaves out overlaps within the class: whichever of its extensions
                        // wins, the file still belongs to the class.
                        addWinners(extension, classIndex, 0);
                    }
                }
            } else {
                appendUnique(positive, "*." + row.name);
                // Here earlier extensions of the same class count too. In a class listing "tar.gz"
                // and then "gz", the row "gz" becomes "*.gz" with "|*.tar.gz".
                addWinners(row.name, classIndex, rankIn(row.name, classIndex));
            }
            break;
        }
        // An extension below "other": every class extension that ends with it wins.
        appendUnique(positive, "*." + row.name);
        for (const TFileGroup& group : classes) {
            for (const std::string& listed : group.extensions) {
                const std::string extension = asciiLowered(listed);
                // If a class lists "tar.gz" while "gz" itself is in no class, the row "gz" keeps
                // b.gz and leaves out a.tar.gz.
                if (!extension.empty() && extensionsOverlap(extension, row.name)) {
                    appendUnique(negative, "|*." + extension);
                }
            }
        }
        break;
    case TFileTypeKind::other:
        // Any extension, less every one a class lists.
        positive.push_back("*.?*");
        for (const TFileGroup& group : classes) {
            for (const std::string& listed : group.extensions) {
                const std::string extension = asciiLowered(listed);
                if (!extension.empty()) {
                    appendUnique(negative, "|*." + extension);
                }
            }
        }
        break;
    case TFileTypeKind::noExtension:
        // A name with a dot followed by something has an extension.
        negative.push_back("|*.?*");
        break;
    }
    // The positive masks come first and the negative ones follow; filterWithMasks joins them in
    // this order.
    positive.insert(positive.end(), negative.begin(), negative.end());
    return positive;
}

std::string filterWithMasks(std::string_view filterText, const std::vector<std::string>& masks) {
    std::string text;
    for (const std::string& mask : masks) {
        if (!text.empty()) {
            text += ';';
        }
        text += mask;
    }
    size_t begin = 0;
    // The bound is inclusive, so an empty text or one ending in ";" gives one last empty term,
    // which is dropped below. The loop ends when begin is size + 1.
    while (begin <= filterText.size()) {
        size_t end = filterText.find(';', begin);
        if (end == std::string_view::npos) {
            end = filterText.size();
        }
        const std::string_view term = trimmed(filterText.substr(begin, end - begin));
        // A term the compiler keeps as a name mask is replaced; every other term stays.
        if (!term.empty() && TFilterEngine(term).nameMasks().empty()) {
            // The separator depends on the text so far, so an empty mask list leaves no leading
            // ";".
            if (!text.empty()) {
                text += ';';
            }
            text += term;
        }
        begin = end + 1;
    }
    return text;
}

} // namespace voluscope
