// Children lists kept aside, by node.
#include "model/sideChildLists.h"

namespace voluscope {

// Holds children lists by node under one mutex, which covers only the map operation itself: the
// returned list is used after unlocking and stays put until drop erases its entry.
TSideChildLists::List* TSideChildLists::find(const TFileSystemNode* node) const {
    const std::lock_guard guard(mutex_);
    const auto found = lists_.find(node);
    return found == lists_.end() ? nullptr : &found->second;
}

TSideChildLists::List& TSideChildLists::make(const TFileSystemNode* node) {
    const std::lock_guard guard(mutex_);
    return lists_[node];
}

void TSideChildLists::drop(const TFileSystemNode* node) {
    const std::lock_guard guard(mutex_);
    lists_.erase(node);
}

} // namespace voluscope
