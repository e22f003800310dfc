// The filter's node-tree queries. The subtree searches keep their own stack rather than
// recursing, so a folder chain of any depth cannot exhaust the thread's stack; they visit
// children in list order, depth first.
#include "filter/filterQueries.h"

#include "filter/filterEngine.h"
#include "model/fileSystemNode.h"

#include <vector>

namespace voluscope {

namespace {

// Depth-first search below `node`: `visit(child)` answers found (stop with true), descend
// (search the child's children too) or skip.
enum class TVisit { found, descend, skip };

template <typename Visit>
bool searchDescendants(const TFileSystemNode& node, Visit visit) {
    std::vector<const TFileSystemNode*> pending;
    const auto pushChildren = [&](const TFileSystemNode& parent) {
        for (int32_t i = parent.getChildCount() - 1; i >= 0; --i) {
            pending.push_back(parent.getChild(i)); // last pushed, first visited: list order
        }
    };
    pushChildren(node);
    while (!pending.empty()) {
        const TFileSystemNode& child = *pending.back();
        pending.pop_back();
        switch (visit(child)) {
        case TVisit::found:
            return true;
        case TVisit::descend:
            pushChildren(child);
            break;
        case TVisit::skip:
            break;
        }
    }
    return false;
}

} // namespace

bool hasTaggedDescendant(const TFileSystemNode& node, uint8_t tags) {
    return searchDescendants(node, [tags](const TFileSystemNode& child) {
        return (child.getTags() & tags) != 0 ? TVisit::found : TVisit::descend;
    });
}

bool hasMatchingSubfolder(const TFileSystemNode& node, const TFilterEngine& filter) {
    return searchDescendants(node, [&filter](const TFileSystemNode& child) {
        if (!child.isFolder()) {
            return TVisit::skip;
        }
        const TFilterEngine::TFolderNameMatch match = filter.matchFolderName(child.getName());
        if (match.excluded) {
            return TVisit::skip; // nothing below an excluded folder counts
        }
        return match.included ? TVisit::found : TVisit::descend;
    });
}

int32_t countMatchingAncestors(const TFileSystemNode& node, const TFilterEngine& filter) {
    int32_t count = 0;
    for (const TFileSystemNode* ancestor = node.getParent(); ancestor != nullptr && ancestor->isFolder();
         ancestor = ancestor->getParent()) {
        const TFilterEngine::TFolderNameMatch match = filter.matchFolderName(ancestor->getName());
        if (match.excluded) {
            return -1;
        }
        if (match.included) {
            ++count;
        }
    }
    return count;
}

} // namespace voluscope
