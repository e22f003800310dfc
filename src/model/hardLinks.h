// The names of hard-linked files in one tree, by inode: a file with several links carries
// a share of its sizes at each name, and when its link count changes (a name deleted, a
// name added, a rescan) every name it has in the tree must be re-divided together, so that
// the ancestors' sums keep counting the file once.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace voluscope {

class TFileSystemNode;

class THardLinks {
public:
    struct TGroup {
        uint8_t share = 1; // the share count every name of the group carries
        // The file's whole size and allocated bytes as last read (-1 while unknown), which
        // the shares no longer tell exactly.
        int64_t size = -1;
        int64_t allocated = -1;
        std::vector<TFileSystemNode*> names;
    };

    // Records `node` as a name of `inode` (moving it from the inode it had, whose group then
    // waits to be settled, see takeOrphans). Answers the group.
    TGroup& record(TFileSystemNode* node, uint64_t inode);
    // Forgets a node that ends; the other names of its inode wait to be settled.
    void forget(const TFileSystemNode* node);
    // The group of `inode`, or null.
    TGroup* find(uint64_t inode);
    // The inode `node` was recorded with; false when it was not.
    bool inodeOf(const TFileSystemNode* node, uint64_t& inode) const;
    // The inode of `node` and the file's whole sizes; false when the node is not recorded.
    bool wholeFileOf(const TFileSystemNode* node, uint64_t& inode, int64_t& size, int64_t& allocated) const;

    // Whether some inode lost a name since the last takeOrphans.
    bool hasOrphans() const {
        const std::lock_guard guard(mutex_);
        return !orphans_.empty();
    }
    // The inodes that lost a name and still have others in the tree, forgotten here.
    std::vector<uint64_t> takeOrphans();

private:
    void leave(const TFileSystemNode* node, uint64_t inode);

    // Changed under the tree's write lock; the mutex lets a loader record the names of a
    // detached subtree beside writers of other trees with the same proxy.
    mutable std::mutex mutex_;
    std::unordered_map<uint64_t, TGroup> groups_;
    std::unordered_map<const TFileSystemNode*, uint64_t> inodes_;
    std::vector<uint64_t> orphans_;
};

} // namespace voluscope
