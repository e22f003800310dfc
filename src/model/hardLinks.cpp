// Hard-link groups by inode.
#include "model/hardLinks.h"

#include <algorithm>

namespace voluscope {

// Keeps two maps in step, node to inode and inode to group, so that a name can be found from
// either side. Recording and forgetting both drop names through leave, which queues inodes that
// still have other names until takeOrphans hands them out. The mutex covers only the call itself:
// a group answered by record or find is used after its release, and ends when its last name
// leaves.
THardLinks::TGroup& THardLinks::record(TFileSystemNode* node, uint64_t inode) {
    const std::lock_guard guard(mutex_);
    auto [known, added] = inodes_.try_emplace(node, inode);
    if (!added && known->second != inode) {
        leave(node, known->second); // the name now holds another file
        known->second = inode;
        added = true;
    }
    // Creates the group on an inode's first name; recording the same pair again adds no second
    // entry.
    TGroup& group = groups_[inode];
    if (added) {
        group.names.push_back(node);
    }
    return group;
}

void THardLinks::forget(const TFileSystemNode* node) {
    const std::lock_guard guard(mutex_);
    const auto known = inodes_.find(node);
    if (known == inodes_.end()) {
        return;
    }
    leave(node, known->second);
    inodes_.erase(known);
}

// Expects the caller to hold mutex_, which is not recursive.
void THardLinks::leave(const TFileSystemNode* node, uint64_t inode) {
    const auto group = groups_.find(inode);
    if (group == groups_.end()) {
        return;
    }
    std::vector<TFileSystemNode*>& names = group->second.names;
    names.erase(std::remove(names.begin(), names.end(), node), names.end());
    // With three names, losing one queues the inode once; losing the last erases the group, its
    // sizes included.
    if (names.empty()) {
        groups_.erase(group);
    } else if (std::find(orphans_.begin(), orphans_.end(), inode) == orphans_.end()) {
        orphans_.push_back(inode);
    }
}

THardLinks::TGroup* THardLinks::find(uint64_t inode) {
    const std::lock_guard guard(mutex_);
    const auto group = groups_.find(inode);
    return group == groups_.end() ? nullptr : &group->second;
}

bool THardLinks::inodeOf(const TFileSystemNode* node, uint64_t& inode) const {
    const std::lock_guard guard(mutex_);
    const auto known = inodes_.find(node);
    if (known == inodes_.end()) {
        return false;
    }
    inode = known->second;
    return true;
}

bool THardLinks::wholeFileOf(const TFileSystemNode* node, uint64_t& inode, int64_t& size,
                             int64_t& allocated) const {
    const std::lock_guard guard(mutex_);
    const auto known = inodes_.find(node);
    if (known == inodes_.end()) {
        return false;
    }
    inode = known->second;
    // A recorded node's group exists, since groups go only when empty.
    const TGroup& group = groups_.at(inode);
    size = group.size;
    allocated = group.allocated;
    return true;
}

std::vector<uint64_t> THardLinks::takeOrphans() {
    const std::lock_guard guard(mutex_);
    std::vector<uint64_t> orphans;
    // The swap empties the queue, so each loss is handed out once.
    orphans.swap(orphans_);
    // Only groups that still exist need settling.
    orphans.erase(std::remove_if(orphans.begin(), orphans.end(),
                                 [this](uint64_t inode) { return groups_.count(inode) == 0; }),
                  orphans.end());
    return orphans;
}

} // namespace voluscope
