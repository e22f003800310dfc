// The sliced walk over the files below a treemap node.
#include "treemap/fileWalk.h"

namespace voluscope {

TFileWalk::TFileWalk(const TTreeMapNode& top) {
    const TFileSystemNode* element = top.getNode();
    if (element && element->isFile()) {
        // A file as the top: the walk is that one file.
        levels_.push_back(Level{&top, element, top.getView(), {const_cast<TTreeMapNode*>(&top)}, 0, 0});
        return;
    }
    enter(top, true);
}

void TFileWalk::enter(const TTreeMapNode& folder, bool top) {
    size_t pathLength = 0;
    if (!top) {
        folderPath_ += folder.getName();
        folderPath_ += '/';
        pathLength = folderPath_.size();
    }
    levels_.push_back(
        Level{&folder, folder.getNode(), folder.getView(), folder.childrenSnapshot(), 0, pathLength});
}

void TFileWalk::resume(bool treeChanged) {
    if (!treeChanged) {
        return;
    }
    resumed_ = true;
    // A level below a level that went is gone with it.
    for (size_t index = 0; index < levels_.size(); ++index) {
        if (!stillStands(levels_[index])) {
            levels_.resize(index);
            break;
        }
    }
}

} // namespace voluscope
