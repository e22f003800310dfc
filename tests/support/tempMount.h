// A small file system of the test's own: a tmpfs mounted on a temporary folder, so that
// drive roots are tested without scanning a mount point that others use. Mounting needs
// the right to mount (root in a container usually has it); tests skip without it.
#pragma once

#include "support/tempTree.h"

#include <string>

namespace voluscope::testing {

class TempMount {
public:
    // Mounts a tmpfs of `megabytes` on a new temporary folder.
    explicit TempMount(int megabytes = 8);
    // Unmounts (lazily, should something still use it); the folder goes with the tree.
    ~TempMount();
    TempMount(const TempMount&) = delete;
    TempMount& operator=(const TempMount&) = delete;

    // False when the system refused the mount; then path() is an ordinary folder.
    bool mounted() const { return mounted_; }
    const std::string& path() const { return folder_.root(); }

private:
    TempTree folder_;
    bool mounted_ = false;
};

// An ext4 file system of the test's own: an image file in a temporary folder, formatted
// with mkfs.ext4 and mounted through a loop device on another temporary folder. For tests
// that need what tmpfs may lack (file handles on older kernels); they skip without it.
class LoopExt4Mount {
public:
    explicit LoopExt4Mount(int megabytes = 64);
    // Unmounts (lazily) and detaches the loop device.
    ~LoopExt4Mount();
    LoopExt4Mount(const LoopExt4Mount&) = delete;
    LoopExt4Mount& operator=(const LoopExt4Mount&) = delete;

    bool mounted() const { return mounted_; }
    // Why it is not mounted; empty when it is.
    const std::string& whyNot() const { return whyNot_; }
    const std::string& path() const { return folder_.root(); }

private:
    TempTree image_;
    TempTree folder_;
    std::string device_;
    bool mounted_ = false;
    std::string whyNot_;
};

// Whether files below `folder` take extended attributes in the "user." namespace.
bool supportsUserAttributes(const std::string& folder);

} // namespace voluscope::testing
