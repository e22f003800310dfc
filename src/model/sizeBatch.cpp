// Size batches: see sizeBatch.h.
#include "model/sizeBatch.h"

#include "model/fileSystemNode.h"
#include "model/nodeProxy.h"
#include "util/ruleCheck.h"

#include <utility>

namespace voluscope {

// Registers the folder in the proxy's one batch state with both sums at zero. The destructor takes
// whatever sums gathered there and hands them to the parent in a single addSizes call.
TSizeBatch::TSizeBatch(TFileSystemNode& folder) : folder_(folder), proxy_(*folder.getProxy()) {
    VOLUSCOPE_CHECK(proxy_.mayWriteOnThisThread(), "a size batch is opened under the write lock");
    VOLUSCOPE_CHECK(proxy_.sizeBatch().folder == nullptr, "one size batch at a time on a tree");
    proxy_.sizeBatch() = {&folder, 0, 0};
}

TSizeBatch::~TSizeBatch() {
    // Emptied before addSizes runs, so the sums climb with no batch registered.
    const TNodeProxy::TSizeBatchState held = std::exchange(proxy_.sizeBatch(), {});
    if (TFileSystemNode* parent = folder_.getParent(); parent && (held.size != 0 || held.diskSize != 0)) {
        parent->addSizes(held.size, held.diskSize);
    }
    proxy_.notifySizesSettled(&folder_);
}

} // namespace voluscope
