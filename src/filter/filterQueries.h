// Node-tree queries that only the filter needs: tagged descendants, matching subfolders and
// matching ancestor folders. The caller holds the tree's read lock.
#pragma once

#include <cstdint>

namespace voluscope {

class TFileSystemNode;
class TFilterEngine;

// True when some descendant of `node`, at any depth, carries one of `tags` itself
// (inherited tags do not count).
bool hasTaggedDescendant(const TFileSystemNode& node, uint8_t tags);

// True when some descendant folder of `node` matches the include folder masks without
// matching an exclude mask itself or lying below a folder that does.
bool hasMatchingSubfolder(const TFileSystemNode& node, const TFilterEngine& filter);

// The number of ancestor folders of `node` whose names match the include folder masks, or
// -1 when one of them matches an exclude folder mask. The walk stops at the first ancestor
// that is no folder (a drive root, or the file holding a stream), so it counts 0 there; a
// folder root takes part with its name, which is its full path.
int32_t countMatchingAncestors(const TFileSystemNode& node, const TFilterEngine& filter);

} // namespace voluscope
