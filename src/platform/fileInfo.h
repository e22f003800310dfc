// Information about one file or folder by its path, for refreshing a single node.
#pragma once

#include "platform/findData.h"

#include <cstdint>
#include <string>

namespace voluscope::platform {

// Reads attributes, sizes, allocated bytes and times of `path` without following a final
// symbolic link. Paths longer than PATH_MAX are resolved component by component.
// Returns 0 on success (out.name is the last component of `path`), else the errno code.
int queryFileInfo(const std::string& path, TFindData& out);

// The last-write time (FILETIME) of what `fd` has open, as fillFindData gives it; 0 when it
// cannot be read.
uint64_t lastWriteTimeOf(int fd);

// True when `path` names an existing directory, following links (the directory test of a
// file manager: a link to a folder counts as a folder).
bool isExistingDirectory(const std::string& path);

// Opens the directory that contains the last component of `path` and returns its
// descriptor (or -1 with errno set); `leaf` receives the last component. Handles paths
// longer than PATH_MAX by walking the components with openat.
int openParentDirectory(const std::string& path, std::string& leaf);

} // namespace voluscope::platform
