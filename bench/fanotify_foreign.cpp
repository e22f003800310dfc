// Cost of changes outside every root for a fanotify watch: a view watches a small root
// while another process churns in a sibling folder on the same file system (a tmpfs of the
// benchmark's own, so that nothing else writes there). Reports the watching process's CPU
// time per foreign operation, against the same wait with no churn. Needs root.
//
//   bench_fanotify_foreign [seconds=10]
#include "cache/dataCache.h"
#include "cache/watchThread.h"
#include "model/fileSystemNode.h"
#include "support/quietListener.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <thread>

using namespace voluscope;
using Clock = std::chrono::steady_clock;
using voluscope::bench::QuietListener;

namespace {

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void writeFile(const std::string& path, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const std::string bytes(size, 'o');
        [[maybe_unused]] const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        ::close(fd);
    }
}

// Folders the churn spreads over: a busy file system writes in many places.
constexpr int kFolders = 2000;

// Churns below `folder` until killed, counting operations into `counter` (shared memory).
[[noreturn]] void churn(const std::string& folder, std::atomic<long>* counter) {
    for (int f = 0; f < kFolders; ++f) {
        ::mkdir((folder + "/w" + std::to_string(f)).c_str(), 0755);
    }
    for (long i = 0;; ++i) {
        const std::string in = folder + "/w" + std::to_string(i % kFolders);
        const std::string name = in + "/t" + std::to_string(i % 7);
        writeFile(name, 64);                              // create, modify, close
        std::rename(name.c_str(), (name + ".r").c_str()); // rename
        ::unlink((name + ".r").c_str());                  // delete
        counter->fetch_add(5, std::memory_order_relaxed);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    std::string mount = "/tmp/voluscope-foreign-XXXXXX";
    if (!::mkdtemp(mount.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=256m") != 0) {
        std::perror("mount tmpfs (needs root)");
        ::rmdir(mount.c_str());
        return 1;
    }
    const std::string root = mount + "/root";
    const std::string elsewhere = mount + "/elsewhere";
    ::mkdir(root.c_str(), 0755);
    ::mkdir(elsewhere.c_str(), 0755);
    for (int i = 0; i < 100; ++i) {
        writeFile(root + "/" + std::to_string(i) + ".bin", 10);
    }
    // Shared with the churning child.
    void* shared =
        ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    auto* counter = new (shared) std::atomic<long>(0);

    int status = 0;
    {
        QuietListener listener; // outlives the cache
        TDataCache cache;
        cache.setWatchMethod(platform::TWatchMethod::fanotify);
        TRootData* root_ = cache.openRoot(nullptr, &listener, root);
        while (root_->isScanning()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (root_->getWatchThread()->watchMethod() != platform::TWatchMethod::fanotify) {
            std::fprintf(stderr, "fanotify cannot watch here\n");
            status = 1;
        } else {
            const double idleStart = cpuSeconds();
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            const double idle = cpuSeconds() - idleStart;

            const double busyStart = cpuSeconds();
            const pid_t child = ::fork();
            if (child == 0) {
                churn(elsewhere, counter);
            }
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            const long operations = counter->load();
            // Let the watch drain what is queued.
            std::this_thread::sleep_for(std::chrono::seconds(2));
            const double busy = cpuSeconds() - busyStart;
            std::printf("fanotify watch of a 100-file root, %d s each:\n", seconds);
            std::printf("  idle: %.3f s CPU\n", idle);
            std::printf(
                "  while another process made %ld operations elsewhere on the file system: %.3f s CPU\n",
                operations, busy);
            std::printf("  %.2f us of CPU per foreign operation\n",
                        operations > 0 ? (busy - idle) / static_cast<double>(operations) * 1e6 : 0.0);
        }
        const TWriteGuard write(cache);
        cache.releaseRoot(&listener, root_->getRootNode());
    }
    ::umount2(mount.c_str(), MNT_DETACH);
    ::rmdir(mount.c_str());
    return status;
}
