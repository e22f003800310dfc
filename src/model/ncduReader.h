// Loading ncdu's JSON export (format 1.x, as ncdu 1.x/2.x and gdu write it, plain or
// gzip-compressed) into a detached node tree that no scan or watch ever touches.
#pragma once

#include "model/fileSystemNode.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace voluscope {

// An attribute bit beside the FILE_ATTRIBUTE_* ones: the entry could not be read completely
// when the file was written (ncdu's "read_error"). Kept so that saving again keeps it. Nodes
// store 16 bits of attributes; this is the one bit no FILE_ATTRIBUTE_* value here uses.
inline constexpr uint32_t kReadErrorAttribute = 0x8000;

// The bounds a load enforces, whatever the file says.
struct TNcduLimits {
    // Folder nesting (and nesting inside values the loader skips).
    int32_t maxDepth = 10000;
    // Bytes of one name or other string.
    size_t maxStringBytes = 32768;
    // Gzip data may expand to at most this many times the compressed bytes read so far plus
    // minExpansionBytes, so that memory stays proportional to the file (a "zip bomb" is
    // refused as soon as it shows).
    uint64_t maxExpansionFactor = 100;
    uint64_t minExpansionBytes = uint64_t{256} << 20;
    // The memory a load may take, estimated as it goes from what it has made (about
    // kNcduEntryBytes per entry, node and treemap node, plus its name): at most
    // memoryPerInputByte times the bytes of the file read so far (compressed bytes for gzip)
    // plus minMemoryBytes, so that a small file cannot ask for much (a gzip file of one
    // entry repeated millions of times), and at most maxMemoryBytes (0: half the memory
    // the process can count on, platform::usableMemoryBytes).
    uint64_t memoryPerInputByte = 100;
    uint64_t minMemoryBytes = uint64_t{128} << 20;
    uint64_t maxMemoryBytes = 0;
};

// The memory an entry takes beside its name, in the loaded tree and in a view's treemap.
inline constexpr uint64_t kNcduEntryBytes = 160;

// What a load gave. On success `root` holds the tree (a folder root named by the file's
// root path) and `error` is empty; on failure `root` is null and `error` says what broke
// and where: "... at byte N" (of the decompressed data for a gzip file). A load that runs
// out of memory fails the same way, its partial tree freed without further allocation.
struct TNcduLoad {
    TRootNodePtr root;
    // Unix seconds of the metadata's "timestamp" (when the scan was written); 0 when absent.
    int64_t timestamp = 0;
    // The writer's "progname" ("ncdu", "gdu", "voluscope"); empty when absent.
    std::string progname;
    // Files and folders loaded, the root included.
    int64_t entries = 0;
    std::string error;
};

// Loads the file at `path`; gzip is recognised by its first two bytes. Nodes are created
// with `proxy` and are announced to nobody: the caller makes the tree visible afterwards.
// Entry sizes follow what a scan here records: a file's size is its "asize" (its "dsize"
// when smaller, as for a sparse file) and its disk size is its "dsize", the allocated bytes
// (0 when left out, as ncdu does for a file that occupies nothing). Folders' own sizes are
// not counted (a scan counts only files). A hard-linked file ("ino" with "nlink" above 1,
// or "hlnkc" from writers before "nlink") carries 1/n of its sizes at each name, n its link
// count (or, without "nlink", the names of its device and inode in the file), at most 255,
// as a scan divides them; its names are recorded by inode with the proxy (THardLinks).
TNcduLoad loadNcduFile(const std::string& path, TNodeProxy& proxy, const TNcduLimits& limits = {});

// The same for a document held in memory (never compressed).
TNcduLoad loadNcduText(std::string_view text, TNodeProxy& proxy, const TNcduLimits& limits = {});

} // namespace voluscope
