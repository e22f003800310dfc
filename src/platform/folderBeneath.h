// Opening a folder below a root one name at a time, so that a folder swapped for a
// symbolic link (or a mount of another file system) on the way never leads outside it.
#pragma once

#include "platform/findData.h"
#include "platform/uniqueFd.h"

#include <string>
#include <vector>

namespace voluscope::platform {

// Opens `rootPath` (as given: the root is the user's choice), then the folder that `names`
// lead to below it as openFolderBelow does: no link followed, no other file system entered
// (each name one component). The result is opened O_RDONLY | O_DIRECTORY. Returns an
// invalid descriptor with errno set on failure: ELOOP or ENOTDIR where a name is a link or
// no folder, EXDEV where one is another file system's mount point, ENOENT where it is gone.
UniqueFd openFolderBeneath(const std::string& rootPath, const std::vector<std::string>& names);

// Opens the folder at `relativePath` ("" or "a/b", no leading "/") below the folder open in
// `rootFd`, O_RDONLY | O_DIRECTORY, in one call where the kernel can (openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV) and name by name as
// openFolderBeneath does where it cannot. Never follows a link, never leaves the root or its
// file system. Returns an invalid descriptor with errno set on failure (ELOOP, ENOTDIR,
// EXDEV, ENOENT as above).
UniqueFd openFolderBelow(int rootFd, const std::string& relativePath);

// What queryFileInfo reads, for the entry `name` of the folder open in `folderFd`, without
// following a link. Returns 0 or the errno code (ENOENT when there is no such entry).
int queryFileInfoAt(int folderFd, const std::string& name, TFindData& out);

} // namespace voluscope::platform
