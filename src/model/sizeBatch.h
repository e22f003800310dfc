// Size batches: many children added to one folder pass their sizes up its ancestors once.
//
// While a batch is open on a folder, sizes added at or below the folder stop there (the
// folder's own sums stay exact); the ancestors, and every view's treemap above the folder's
// node, get the held-back sum once when the batch closes. Without it every file of a listing
// walks the whole ancestor chain, so a scan's cost per element grows with the tree's depth.
#pragma once

namespace voluscope {

class TFileSystemNode;
class TNodeProxy;

class TSizeBatch {
public:
    // Opens a batch on `folder`, which has a proxy. The caller holds the tree's write lock
    // for the batch's whole life, so no reader sees the ancestors behind; the folder stays
    // in the tree meanwhile, and only one batch is open on a tree at a time.
    explicit TSizeBatch(TFileSystemNode& folder);
    // Passes the held-back sizes up and tells the listeners (still inside the write lock).
    ~TSizeBatch();
    TSizeBatch(const TSizeBatch&) = delete;
    TSizeBatch& operator=(const TSizeBatch&) = delete;

private:
    TFileSystemNode& folder_;
    TNodeProxy& proxy_;
};

} // namespace voluscope
