// A view stand-in for benchmarks that watch a tree without showing it: it hears every
// change and does nothing with it.
#pragma once

#include "cache/fileSystemNodeListener.h"

namespace voluscope::bench {

class QuietListener : public TFileSystemNodeListener {
public:
    void lockForWrite() override {}
    void unlockForWrite() override {}
    void closeView() override {}
    TSyncResult nodeAdded(TFileSystemNode*, uint8_t) override { return {}; }
    TSyncResult nodeModified(TFileSystemNode*, uint8_t, const TFileModifiedAttributes&) override {
        return {};
    }
    TSyncResult nodeRemoved(TFileSystemNode*) override { return {}; }
    bool isRootNode(const TFileSystemNode*) const override { return false; }
};

} // namespace voluscope::bench
