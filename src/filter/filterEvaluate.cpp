// The judgement of one element by a compiled filter: containers by tags and
// folder masks, leaves by every term.
#include "filter/filterEngine.h"

#include "filter/filterQueries.h"
#include "model/fileSystemNode.h"
#include "model/scanComparison.h"

namespace voluscope {

namespace {

// A time's age at `now`; a time after `now` (clock skew, or written after `now`
// was read) is 0 old rather than wrapping round to the greatest age.
uint64_t ageAt(uint64_t now, uint64_t time) {
    return time > now ? 0 : now - time;
}

bool passesAgeBounds(uint64_t now, uint64_t time, uint64_t minAge, uint64_t maxAge) {
    if (minAge == 0 && maxAge == 0) {
        return true;
    }
    const uint64_t age = ageAt(now, time);
    return !(minAge != 0 && age < minAge) && !(maxAge != 0 && age > maxAge);
}

bool passesSizeBounds(int64_t size, int64_t minSize, int64_t maxSize) {
    return !(minSize >= 0 && size < minSize) && !(maxSize >= 0 && size > maxSize);
}

} // namespace

TFilterVerdict TFilterEngine::evaluate(const TFileSystemNode& node, uint64_t now, uint8_t inheritedTags,
                                       const TFileModifiedAttributes& change) const {
    if (node.isContainer()) {
        return evaluateContainer(node, inheritedTags, change);
    }
    return TFilterVerdict{passesLeaf(node, now, inheritedTags), false};
}

TFilterVerdict TFilterEngine::evaluateContainer(const TFileSystemNode& node, uint8_t inheritedTags,
                                                const TFileModifiedAttributes& change) const {
    const bool changeTouchesFilterTags = (change.changedTags & (excludedTags_ | requiredTags_)) != 0;
    // A folder's name decides nothing below it unless the filter has folder masks: without
    // them a rename never asks for a refilter (a watched tree renames folders all the time).
    const bool hasFolderMasks = !folderMasks_.empty() || !excludedFolderMasks_.empty();
    bool renameSeen = hasFolderMasks && !change.oldName.empty() && !change.newName.empty();
    const uint8_t tags = node.getTags() | inheritedTags;

    if (excludedTags_ != 0 && (tags & excludedTags_) != 0) {
        return {};
    }
    // Without a tag change the required tags are left to the leaves.
    if (requiredTags_ != 0 && changeTouchesFilterTags && (tags & requiredTags_) == 0 &&
        !hasTaggedDescendant(node, requiredTags_)) {
        return {};
    }
    if (hasFolderMasks) {
        const int32_t matchingAncestors = countMatchingAncestors(node, *this);
        if (matchingAncestors <= 0) {
            if (matchesFolderMasks(node.getName())) {
                // Renamed from one matching name to another: nothing below changes.
                if (renameSeen && matchesFolderMasks(change.oldName)) {
                    renameSeen = false;
                }
            } else if (!hasMatchingSubfolder(node, *this)) {
                return {};
            }
        }
    }
    return TFilterVerdict{true, changeTouchesFilterTags || renameSeen};
}

bool TFilterEngine::passesChanges(const TFileSystemNode& node) const {
    if (!comparison_) {
        return true; // a filter with change terms and no comparison is refused, never used
    }
    const TElementChange change = comparison_->changeOf(node);
    const uint8_t bit = static_cast<uint8_t>(1U << static_cast<unsigned>(change.kind));
    if ((excludedChanges_ & bit) != 0 || (requiredChanges_ != 0 && (requiredChanges_ & bit) == 0)) {
        return false;
    }
    const int64_t difference = change.difference();
    if ((minGrowth_ >= 0 || maxGrowth_ >= 0) &&
        (difference <= 0 || !passesSizeBounds(difference, minGrowth_, maxGrowth_))) {
        return false;
    }
    if ((minShrinkage_ >= 0 || maxShrinkage_ >= 0) &&
        (difference >= 0 || !passesSizeBounds(-difference, minShrinkage_, maxShrinkage_))) {
        return false;
    }
    return true;
}

bool TFilterEngine::passesLeaf(const TFileSystemNode& node, uint64_t now, uint8_t inheritedTags) const {
    if ((minSize_ >= 0 || maxSize_ >= 0) && !passesSizeBounds(node.getSize(), minSize_, maxSize_)) {
        return false;
    }
    if ((minDiskSize_ >= 0 || maxDiskSize_ >= 0) &&
        !passesSizeBounds(node.getDiskSize(), minDiskSize_, maxDiskSize_)) {
        return false;
    }
    if (!passesAgeBounds(now, node.getCreationTime(), minCreationAge_, maxCreationAge_) ||
        !passesAgeBounds(now, node.getLastAccessTime(), minAccessAge_, maxAccessAge_) ||
        !passesAgeBounds(now, node.getLastWriteTime(), minModificationAge_, maxModificationAge_)) {
        return false;
    }
    const uint8_t tags = node.getTags() | inheritedTags;
    if (excludedTags_ != 0 && (tags & excludedTags_) != 0) {
        return false;
    }
    if (requiredTags_ != 0 && (tags & requiredTags_) == 0) {
        return false;
    }
    if ((excludeStream_ && node.isStreamNode()) || (requireStream_ && !node.isStreamNode())) {
        return false;
    }
    const uint32_t attributes = node.getAttributes();
    if (excludedAttributes_ != 0 && (attributes & excludedAttributes_) != 0) {
        return false;
    }
    if (requiredAttributes_ != 0 && (attributes & requiredAttributes_) != requiredAttributes_) {
        return false;
    }
    if (usesChanges() && !passesChanges(node)) {
        return false;
    }
    if (!folderMasks_.empty() || !excludedFolderMasks_.empty()) {
        // A stream (or the main data) of a file lies where its file lies: judge the
        // host file's place, since a file parent is no folder and would hide every
        // stream.
        const TFileSystemNode* placed = &node;
        while (placed->getParent() != nullptr && placed->getParent()->isFile()) {
            placed = placed->getParent();
        }
        const TFileSystemNode* parent = placed->getParent();
        if (parent != nullptr && parent->isFolder()) {
            if (countMatchingAncestors(*placed, *this) <= 0) {
                return false;
            }
        } else if (!folderMasks_.empty()) {
            return false; // directly under a drive root: no folder can match
        }
    }
    return matchesNameMasks(node.getName());
}

} // namespace voluscope
