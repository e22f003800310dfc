// Test file systems and what the file system of the temporary folders supports.
#include "support/tempMount.h"

#include <sys/mount.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

namespace voluscope::testing {

TempMount::TempMount(int megabytes) {
    const std::string options = "size=" + std::to_string(megabytes) + "m,mode=0755";
    mounted_ = ::mount("tmpfs", folder_.root().c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TempMount::~TempMount() {
    if (mounted_) {
        ::umount2(folder_.root().c_str(), MNT_DETACH);
    }
}

bool supportsUserAttributes(const std::string& folder) {
    const std::string file = folder + "/.voluscope-attribute-probe";
    const std::string value = "1";
    if (FILE* created = std::fopen(file.c_str(), "w")) {
        std::fclose(created);
    }
    const bool supported = ::setxattr(file.c_str(), "user.probe", value.data(), value.size(), 0) == 0;
    ::unlink(file.c_str());
    return supported;
}

} // namespace voluscope::testing
