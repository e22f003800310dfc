// The element a menu acts on, as it was shown: where it lies below its root and what it
// was on disk. A command reaches it again from the root one name at a time, following no
// link, and refuses when what it finds there is not that element any more.
#pragma once

#include "model/nodeLocation.h"
#include "platform/uniqueFd.h"

#include <cstdint>
#include <string>

namespace voluscope {

class TFileSystemNode;

struct TShownElement {
    TNodeLocation location; // names from below the root to the element
    std::string path;       // its full path, for messages and the trash's record
    bool folder = false;
    bool identified = false; // it was found on disk when shown (device, inode, birth hold)
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t birth = 0; // birth time in nanoseconds; 0 where not reported
};

// The element of `node` as the disk holds it now (reached as reachShownElement does).
// Read lock held.
TShownElement captureShownElement(const TFileSystemNode& node);

// Opens the folder that holds `element`, from its root one name at a time, and checks that
// its entry is the same file or folder as when it was shown. The folder's descriptor, or an
// invalid one with `refusal` the reason to show ("... is no longer the element shown...").
// Takes no lock. The root itself (no names) is never reached: it has no folder to act from.
platform::UniqueFd reachShownElement(const TShownElement& element, std::string& refusal);

} // namespace voluscope
