// Temporary folder trees for tests.
#include "support/tempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace voluscope::testing {

namespace fs = std::filesystem;

namespace {

std::string temporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

// A death test runs its test again in a child process that dies at the statement and never
// removes its trees: they go below a folder named after the parent, which the parent removes.
bool isDeathTestChild() {
    return !GTEST_FLAG_GET(internal_run_death_test).empty();
}

std::string deathChildrenFolder(pid_t parent) {
    return temporaryFolder() + "/voluscope-test-children-of-" + std::to_string(parent);
}

} // namespace

TempTree::TempTree() : TempTree(isDeathTestChild() ? deathChildrenFolder(::getppid()) : temporaryFolder()) {}

TempTree::TempTree(const std::string& parent) {
    if (isDeathTestChild()) {
        ::mkdir(parent.c_str(), 0700); // the first tree of the child makes it
    }
    std::string pattern = parent + "/voluscope-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
}

TempTree::~TempTree() {
    removeTree(root_);
    if (!isDeathTestChild()) {
        const std::string children = deathChildrenFolder(::getpid());
        struct stat info {};
        if (::stat(children.c_str(), &info) == 0) {
            removeTree(children);
        }
    }
}

std::string TempTree::path(std::string_view relative) const {
    return root_ + "/" + std::string(relative);
}

std::string TempTree::makeFolder(std::string_view relative) const {
    const std::string full = path(relative);
    fs::create_directories(full);
    return full;
}

std::string TempTree::makeFile(std::string_view relative, int64_t size, char fill) const {
    const std::string full = path(relative);
    fs::create_directories(fs::path(full).parent_path());
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + full);
    }
    const std::string block(64 * 1024, fill);
    int64_t left = size;
    while (left > 0) {
        const auto chunk = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(block.size())));
        if (::write(fd, block.data(), chunk) != static_cast<ssize_t>(chunk)) {
            ::close(fd);
            throw std::runtime_error("cannot write " + full);
        }
        left -= static_cast<int64_t>(chunk);
    }
    ::close(fd);
    return full;
}

std::string TempTree::makeSparseFile(std::string_view relative, int64_t size) const {
    const std::string full = makeFile(relative, 0);
    if (::truncate(full.c_str(), size) != 0) {
        throw std::runtime_error("cannot truncate " + full);
    }
    return full;
}

void removeTree(const std::string& path) {
    // Make every folder enterable first (a pass reaches one more level of folders that
    // were unreadable), then remove depth first.
    for (int pass = 0; pass < 4; ++pass) {
        nftw(
            path.c_str(),
            [](const char* entry, const struct stat* info, int type, FTW*) {
                if (type == FTW_D || type == FTW_DNR) {
                    ::chmod(entry, (info->st_mode & 07777) | S_IRWXU);
                }
                return 0;
            },
            64, FTW_PHYS);
    }
    std::error_code ignored;
    fs::remove_all(path, ignored);
    if (fs::exists(path, ignored)) {
        // Trees deeper than PATH_MAX: remove with the shell, which walks by descriptors.
        const std::string command = "rm -rf -- '" + path + "'";
        [[maybe_unused]] const int status = std::system(command.c_str());
    }
}

int64_t allocatedBytes(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return -1;
    }
    return static_cast<int64_t>(info.st_blocks) * 512;
}

void makeHardLink(const std::string& target, const std::string& link) {
    std::filesystem::create_directories(std::filesystem::path(link).parent_path());
    if (::link(target.c_str(), link.c_str()) != 0) {
        throw std::runtime_error("cannot link " + link + " to " + target);
    }
}

} // namespace voluscope::testing
