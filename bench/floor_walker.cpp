// The floor of a scan on this machine: a walker that does only what any scanner must (list
// each folder with getdents64, inspect each entry with fstatat) on two threads and keeps
// nothing but a count and a sum. Prints the elements, the bytes on disk and the wall time;
// bench/compare_tools.sh runs it as the limit the other programs are held against.
//
//   bench_floor_walker FOLDER [threads=2]
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// Folders opened and not yet listed, shared by the walking threads. A walker takes the
// newest (depth first, so a chain holds a few descriptors, not one per level).
class FolderQueue {
public:
    // A walker pushes what it will take next itself: another one is woken only for a second
    // folder waiting, so that a chain of folders is not handed from thread to thread.
    void push(int fd) {
        bool wake = false;
        {
            const std::lock_guard guard(mutex_);
            folders_.push_back(fd);
            ++outstanding_;
            wake = folders_.size() > 1;
        }
        if (wake) {
            ready_.notify_one();
        }
    }
    // The next folder to list, or -1 once every folder has been listed.
    int take() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !folders_.empty() || outstanding_ == 0; });
        if (folders_.empty()) {
            return -1;
        }
        const int fd = folders_.back();
        folders_.pop_back();
        return fd;
    }
    void done() {
        const std::lock_guard guard(mutex_);
        if (--outstanding_ == 0) {
            ready_.notify_all();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<int> folders_;
    long outstanding_ = 0; // folders pushed and not yet done
};

struct Totals {
    std::atomic<uint64_t> elements{0};
    std::atomic<uint64_t> diskBytes{0};
};

void walk(FolderQueue& queue, Totals& totals) {
    const std::unique_ptr<char[]> buffer(new char[64 * 1024]);
    uint64_t elements = 0;
    uint64_t diskBytes = 0;
    for (int fd; (fd = queue.take()) >= 0;) {
        for (long count; (count = syscall(SYS_getdents64, fd, buffer.get(), 64 * 1024)) > 0;) {
            for (long at = 0; at < count;) {
                const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer.get() + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
                    continue;
                }
                struct stat info {};
                if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                    continue;
                }
                ++elements;
                diskBytes += static_cast<uint64_t>(info.st_blocks) * 512;
                if (S_ISDIR(info.st_mode)) {
                    const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                    if (child >= 0) {
                        queue.push(child);
                    }
                }
            }
        }
        ::close(fd);
        queue.done();
    }
    totals.elements += elements;
    totals.diskBytes += diskBytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [threads=2]\n", argv[0]);
        return 2;
    }
    const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    const auto start = std::chrono::steady_clock::now();
    const int root = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        std::perror(argv[1]);
        return 1;
    }
    FolderQueue queue;
    Totals totals;
    queue.push(root);
    std::vector<std::thread> walkers;
    for (int i = 0; i < threads; ++i) {
        walkers.emplace_back(walk, std::ref(queue), std::ref(totals));
    }
    for (std::thread& walker : walkers) {
        walker.join();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%llu elements, %llu bytes on disk, %.3f s on %d threads\n",
                static_cast<unsigned long long>(totals.elements.load() + 1),
                static_cast<unsigned long long>(totals.diskBytes.load()), seconds, threads);
    return 0;
}
