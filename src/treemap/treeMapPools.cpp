// Emptying the pools at the end of the program.
#include "treemap/treeMapPools.h"

#include "treemap/driveTreeMapNode.h"
#include "treemap/fileTreeMapNode.h"
#include "treemap/folderTreeMapNode.h"
#include "treemap/freeSpaceTreeMapNode.h"
#include "treemap/unknownSpaceTreeMapNode.h"

namespace voluscope {

void emptyTreeMapNodePools() {
    TTreeMapNodePool<TDriveTreeMapNode>::empty();
    TTreeMapNodePool<TFileTreeMapNode>::empty();
    TTreeMapNodePool<TStreamHostTreeMapNode>::empty();
    TTreeMapNodePool<TFolderTreeMapNode>::empty();
    TTreeMapNodePool<TFreeSpaceTreeMapNode>::empty();
    TTreeMapNodePool<TUnknownSpaceTreeMapNode>::empty();
}

} // namespace voluscope
