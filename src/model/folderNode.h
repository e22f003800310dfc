// A folder, or a root that is not a drive root; and the scan that fills and refreshes
// a folder's subtree from the file system.
#pragma once

#include "model/fileSystemNode.h"

namespace voluscope {

class TFolderNode : public TFileSystemNode {
public:
    // A new folder node, attached to `parent` when one is given.
    static TFolderNode* create(TNodeProxy* proxy, TFileSystemNode* parent, std::string_view name);

    TTreeMapNode* createTreeMapNode(TTreeMapNodeFactory& factory, TTreeMapNode* parent) override;
    bool isFolder() const override { return true; }

    // Scans this folder's subtree: on a folder without children it only creates nodes; on
    // one with children it matches entries to children by name, updates them, adds new
    // ones and removes vanished ones. The caller holds the read lock; every change takes
    // the write lock and is broadcast through the proxy. Stops early when `thread` is asked
    // to terminate or the folder ends meanwhile; never leaves scanning flags set. Read
    // errors are logged and never end the scan.
    void scanFolder(TScanControl& thread, uint8_t inheritedTags);

protected:
    TFolderNode(TNodeProxy* proxy, TFileSystemNode* parent, std::string_view name);

private:
    friend class TFolderScan;
};

} // namespace voluscope
