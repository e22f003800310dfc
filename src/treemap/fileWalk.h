// A walk over the files a view shows below one of its treemap nodes, in slices: each
// slice runs under the tree's read lock, and between two slices the caller may let the
// lock go so that the scan and the watch get on. A walk that resumes after the tree
// changed drops what went away meanwhile and goes on with what is left (see resume).
#pragma once

#include "treemap/treeMapNode.h"

#include <cstddef>
#include <string>
#include <vector>

namespace voluscope {

class TFileWalk {
public:
    // Starts at `top` (read lock held). A file element (or a stream host) counts as one
    // file with the sizes the view counts for it; streams are not visited on their own.
    // Free and unknown space are no files.
    explicit TFileWalk(const TTreeMapNode& top);

    // Visits files until `budget` nodes were looked at, or the walk is over; read lock held
    // throughout. `visit(file, folderPath)` gets the file's treemap node and the path of
    // its folder relative to the top ("" for a file directly below it, else
    // "sub/folder/"). True when the walk is over.
    template <typename Visit>
    bool step(size_t budget, Visit&& visit);

    // After the read lock was let go and taken again. When the tree changed meanwhile
    // (`treeChanged`), levels whose folder went away (or now stands for another element)
    // are left, and from now on children that left their folder are skipped; a file that
    // moved may then be missed or met twice. Read lock held.
    void resume(bool treeChanged);

    bool done() const { return levels_.empty(); }
    // Nodes looked at so far.
    size_t visited() const { return visited_; }

private:
    struct Level {
        const TTreeMapNode* node = nullptr;
        const TFileSystemNode* element = nullptr; // what `node` stood for when entered
        const TTreeMapView* view = nullptr;
        std::vector<TTreeMapNode*> children;
        size_t next = 0;
        size_t pathLength = 0; // of folderPath_ for these children
    };
    static bool stillStands(const Level& level) {
        // Pooled nodes are never freed, so their fields stay readable after a release.
        return !level.node->isReleased() && level.node->getNode() == level.element &&
               level.node->getView() == level.view;
    }
    void enter(const TTreeMapNode& folder, bool top);

    std::vector<Level> levels_;
    std::string folderPath_;
    size_t visited_ = 0;
    bool resumed_ = false; // children must be checked against their folder
};

template <typename Visit>
bool TFileWalk::step(size_t budget, Visit&& visit) {
    size_t looked = 0;
    while (!levels_.empty() && looked < budget) {
        Level& level = levels_.back();
        if (level.next == level.children.size()) {
            levels_.pop_back();
            continue;
        }
        const TTreeMapNode* child = level.children[level.next++];
        ++looked;
        ++visited_;
        if (resumed_ && child != level.node && (child->isReleased() || child->getParent() != level.node)) {
            continue;
        }
        const TFileSystemNode* element = child->getNode();
        if (!element || element->isPseudo()) {
            continue;
        }
        if (element->isFile()) {
            folderPath_.resize(level.pathLength);
            visit(*child, static_cast<const std::string&>(folderPath_));
        } else if (child->childCount() > 0) {
            folderPath_.resize(level.pathLength);
            enter(*child, false);
        }
    }
    return levels_.empty();
}

} // namespace voluscope
