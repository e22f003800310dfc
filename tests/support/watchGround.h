// Where watch tests make their trees, per watch method: a temporary folder for inotify; a
// tmpfs of the test's own for fanotify (or a loop-mounted ext4 image where tmpfs cannot be
// watched), whose one mark covers the whole file system (on the file system of the
// temporary folders it would see every write of the build too).
#pragma once

#include "platform/changeWatcher.h"
#include "support/tempMount.h"
#include "support/tempTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace voluscope::testing {

class WatchGround {
public:
    // `preferExt4` skips tmpfs (to test fanotify on the most common disk file system).
    explicit WatchGround(platform::TWatchMethod method, int megabytes = 64, bool preferExt4 = false)
        : method_(method) {
        if (method != platform::TWatchMethod::fanotify) {
            folder_ = std::make_unique<TempTree>();
            path_ = folder_->root();
            return;
        }
        int error = 0;
        if (!preferExt4) {
            mount_ = std::make_unique<TempMount>(megabytes);
            if (mount_->mounted() && platform::openChangeWatcher(mount_->path(), method, error)) {
                path_ = mount_->path();
                return;
            }
            whyNot_ = mount_->mounted()
                          ? std::string("fanotify cannot watch a tmpfs here (") + std::strerror(error) + ")"
                          : std::string("no tmpfs of the test's own could be mounted");
            mount_.reset();
        }
        // Where tmpfs reports no file handles (older kernels), an ext4 image does.
        ext4_ = std::make_unique<LoopExt4Mount>(megabytes);
        if (!ext4_->mounted()) {
            whyNot_ += (whyNot_.empty() ? "" : "; ") + ext4_->whyNot() + ", so fanotify cannot be tested";
            return;
        }
        if (!platform::openChangeWatcher(ext4_->path(), method, error)) {
            whyNot_ += (whyNot_.empty() ? "" : "; ") +
                       std::string("fanotify cannot watch an ext4 image either (") + std::strerror(error) +
                       ")";
            return;
        }
        whyNot_.clear();
        path_ = ext4_->path();
    }

    // Empty when the method can be tested; otherwise why not (for GTEST_SKIP).
    const std::string& whyNot() const { return whyNot_; }
    // The folder to make trees in.
    const std::string& path() const { return path_; }
    platform::TWatchMethod method() const { return method_; }

private:
    platform::TWatchMethod method_;
    std::unique_ptr<TempTree> folder_;
    std::unique_ptr<TempMount> mount_;
    std::unique_ptr<LoopExt4Mount> ext4_;
    std::string path_;
    std::string whyNot_;
};

// The system's limit of queued change events per instance of `method`'s kind.
inline int changeQueueLimit(platform::TWatchMethod method) {
    const char* file = method == platform::TWatchMethod::fanotify ? "/proc/sys/fs/fanotify/max_queued_events"
                                                                  : "/proc/sys/fs/inotify/max_queued_events";
    int limit = 16384;
    if (std::FILE* stream = std::fopen(file, "r")) {
        if (std::fscanf(stream, "%d", &limit) != 1) {
            limit = 16384;
        }
        std::fclose(stream);
    }
    return limit;
}

// New empty files that overflow `method`'s queue: inotify queues two events for each
// (created, closed after writing), fanotify merges them into one.
inline int filesToOverflow(platform::TWatchMethod method) {
    const int limit = changeQueueLimit(method);
    return method == platform::TWatchMethod::fanotify ? limit + 200 : limit / 2 + 200;
}

// "inotify" or "fanotify", for test names.
inline std::string watchMethodTestName(const ::testing::TestParamInfo<platform::TWatchMethod>& info) {
    return std::string(platform::watchMethodName(info.param));
}

} // namespace voluscope::testing
