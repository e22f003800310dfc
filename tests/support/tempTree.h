// Temporary folder trees for tests: created under $TMPDIR, removed with everything in them
// (unreadable folders included) when the object goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace voluscope::testing {

class TempTree {
public:
    TempTree();
    // A tree in a new folder below `parent` (a file system of the test's own, say).
    explicit TempTree(const std::string& parent);
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The root folder, without a trailing "/".
    const std::string& root() const { return root_; }
    // root() + "/" + relative.
    std::string path(std::string_view relative) const;

    // Creates a folder (and its missing parents) below the root; returns its path.
    std::string makeFolder(std::string_view relative) const;
    // Creates or replaces a file of `size` bytes (parents created); returns its path.
    std::string makeFile(std::string_view relative, int64_t size = 0, char fill = 'x') const;
    // Creates a sparse file: `size` bytes long with no data written.
    std::string makeSparseFile(std::string_view relative, int64_t size) const;

private:
    std::string root_;
};

// Removes a tree like `rm -rf`, making unreadable folders readable first.
void removeTree(const std::string& path);

// The bytes the file at `path` occupies (its blocks x 512), by lstat; -1 when it cannot
// be examined.
int64_t allocatedBytes(const std::string& path);

// Makes `link` (parents created) another name of the existing file `target`.
void makeHardLink(const std::string& target, const std::string& link);

} // namespace voluscope::testing
