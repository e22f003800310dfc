// Writing a node tree as ncdu's JSON export (format 1.2), which ncdu (-f) and gdu (-f) read.
#pragma once

#include "model/fileSystemNode.h"

#include <cstdint>
#include <functional>
#include <string>

namespace voluscope {

struct TNcduWriteOptions {
    // Unix seconds of the scan, written as the metadata's "timestamp".
    int64_t timestamp = 0;
    // The elements written below the root; a folder left out takes its subtree along.
    // Empty keeps every element.
    std::function<bool(const TFileSystemNode&)> keep;
    // Compresses the output with gzip.
    bool gzip = false;
};

// Writes `root` and its files and folders (never a drive's free-space or unknown-space
// node, nor a file's streams) to `fd`, which stays open. The root's name is its full path;
// every other name is the file system's bytes, escaped only where JSON demands it (quote,
// backslash, control characters), so names that are not UTF-8 keep their bytes as ncdu
// writes them. Files carry "asize" (size), "dsize" (disk size, the allocated bytes) and
// "mtime"; folders carry no size of their own, since their totals are their files'. A
// hard-linked file (share count above 1) is written whole at each name, with its "ino",
// "nlink" (its share count) and "hlnkc":true, as ncdu writes one, with the whole sizes the
// tree's hard-link groups keep (THardLinks). Symbolic links and special
// files are marked "notreg", mount points met inside the tree "excluded":"otherfs", and
// entries loaded with a read error "read_error". The caller holds the tree's read lock.
// Returns an empty string on success, otherwise why the output failed (then the output
// is incomplete).
std::string writeNcduFile(int fd, const TFileSystemNode& root, const TNcduWriteOptions& options);

} // namespace voluscope
