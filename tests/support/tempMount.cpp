// Test file systems and what the file system of the temporary folders supports.
#include "support/tempMount.h"

#include <sys/mount.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

namespace voluscope::testing {

// folder_ is built before this body runs, so the mount point exists. A refused mount leaves
// mounted_ false and the plain folder usable.
TempMount::TempMount(int megabytes) {
    const std::string options = "size=" + std::to_string(megabytes) + "m,mode=0755";
    mounted_ = ::mount("tmpfs", folder_.root().c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TempMount::~TempMount() {
    // Unmount before folder_ is destroyed, which happens after this body: a folder that is still a
    // mount point cannot be removed.
    if (mounted_) {
        ::umount2(folder_.root().c_str(), MNT_DETACH);
    }
}

namespace {
// Runs a shell command and returns its standard output without the final newline; empty
// (and `ok` false) when it fails.
std::string commandOutput(const std::string& command, bool& ok) {
    std::string output;
    ok = false;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            output += buffer;
        }
        // pclose gives the shell's exit status, so ok needs both a started shell and exit code 0.
        ok = ::pclose(pipe) == 0;
    }
    while (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    return output;
}
} // namespace

LoopExt4Mount::LoopExt4Mount(int megabytes) {
    const std::string image = image_.path("ext4.img");
    bool ok = false;
    // truncate makes a sparse image, and -F lets mkfs.ext4 format a regular file without asking.
    commandOutput("truncate -s " + std::to_string(megabytes) + "M '" + image + "' && mkfs.ext4 -q -F '" +
                      image + "' >/dev/null 2>&1",
                  ok);
    if (!ok) {
        whyNot_ = "mkfs.ext4 could not make an image";
        return;
    }
    // Prints the device it picked, such as /dev/loop0; commandOutput strips the newline, so the
    // name can go straight to mount.
    device_ = commandOutput("losetup --find --show '" + image + "' 2>/dev/null", ok);
    if (!ok || device_.empty()) {
        // An empty device_ tells the destructor there is nothing to detach.
        device_.clear();
        whyNot_ = "no loop device could be set up";
        return;
    }
    mounted_ = ::mount(device_.c_str(), folder_.root().c_str(), "ext4", 0, nullptr) == 0;
    if (!mounted_) {
        whyNot_ = "the ext4 image could not be mounted";
    }
}

LoopExt4Mount::~LoopExt4Mount() {
    if (mounted_) {
        ::umount2(folder_.root().c_str(), MNT_DETACH);
    }
    // Tested apart from mounted_, since a failed mount still leaves a loop device attached.
    if (!device_.empty()) {
        bool ok = false;
        commandOutput("losetup -d '" + device_ + "' 2>/dev/null", ok);
    }
}

bool supportsUserAttributes(const std::string& folder) {
    const std::string file = folder + "/.voluscope-attribute-probe";
    const std::string value = "1";
    if (FILE* created = std::fopen(file.c_str(), "w")) {
        std::fclose(created);
    }
    // Also false when the probe file could not be created, as setxattr then finds no file.
    const bool supported = ::setxattr(file.c_str(), "user.probe", value.data(), value.size(), 0) == 0;
    ::unlink(file.c_str());
    return supported;
}

} // namespace voluscope::testing
