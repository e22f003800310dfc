// Process resource limits the scanner depends on.
#pragma once

namespace voluscope::platform {

// Raises the soft limit of open descriptors to the hard limit, so that deep trees
// (one open directory per level) can be scanned. Safe to call more than once.
void raiseDescriptorLimit();

} // namespace voluscope::platform
