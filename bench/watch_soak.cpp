// Soak of the live watch: a view watches a tree of many files while churn that leaves the
// tree as it was (files written, renamed and removed, folders made and removed) runs for a
// while, in rounds. Reports the operations per second, whether the watched tree ends equal
// to a fresh scan, and the resident memory before the churn and after each round (also
// after giving freed heap back to the system), so that growth that never returns shows.
//
//   bench_watch_soak [inotify|fanotify|automatic] [files=50000] [seconds per round=60] [rounds=4]
#include "cache/dataCache.h"
#include "cache/watchThread.h"
#include "model/fileSystemNode.h"
#include "support/quietListener.h"
#include "util/log.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

using namespace voluscope;
using Clock = std::chrono::steady_clock;
using voluscope::bench::QuietListener;

namespace {

// Resident memory in MB (VmRSS).
double residentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        }
    }
    return 0;
}

// Resident memory in MB by kind of mapping (/proc/self/smaps), so that growth can be told
// apart: the main heap, anonymous mappings (other threads' heaps, thread stacks, node slabs)
// and mapped files.
struct ResidentKinds {
    double heap = 0, anonymous = 0, files = 0;
};

ResidentKinds residentKinds() {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    ResidentKinds kinds;
    double* current = &kinds.anonymous;
    while (std::getline(smaps, line)) {
        if (line.rfind("Rss:", 0) == 0) {
            *current += std::strtod(line.c_str() + 4, nullptr) / 1024.0;
        } else if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
                   line.find('-') < line.find(' ')) {
            // A mapping's header: address range, permissions, offset, device, inode, path.
            const size_t path = line.find_first_of("/[");
            current = path == std::string::npos              ? &kinds.anonymous
                      : line.compare(path, 6, "[heap]") == 0 ? &kinds.heap
                      : line[path] == '/'                    ? &kinds.files
                                                             : &kinds.anonymous;
        }
    }
    return kinds;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void writeFile(const std::string& path, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const std::string bytes(size, 's');
        [[maybe_unused]] const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        ::close(fd);
    }
}

// Counts the nodes and sums the sizes below `node`. Read lock held.
void census(const TFileSystemNode& node, size_t& nodes, int64_t& bytes) {
    ++nodes;
    bytes += node.isFile() ? node.getSize() : 0;
    for (int32_t i = 0; i < node.getChildCount(); ++i) {
        census(*node.getChild(i), nodes, bytes);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string methodName = argc > 1 ? argv[1] : "automatic";
    const int files = argc > 2 ? std::atoi(argv[2]) : 50000;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 4;
    const platform::TWatchMethod method = methodName == "inotify"    ? platform::TWatchMethod::inotify
                                          : methodName == "fanotify" ? platform::TWatchMethod::fanotify
                                                                     : platform::TWatchMethod::automatic;
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/voluscope-soak-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    constexpr int kPerFolder = 50;
    const int folders = (files + kPerFolder - 1) / kPerFolder;
    for (int f = 0; f < folders; ++f) {
        const std::string path = folder + "/f" + std::to_string(f);
        ::mkdir(path.c_str(), 0755);
        for (int i = 0; i < kPerFolder && f * kPerFolder + i < files; ++i) {
            writeFile(path + "/" + std::to_string(i) + ".bin", static_cast<size_t>(i % 7));
        }
    }

    int status = 0;
    {
        QuietListener listener; // outlives the cache
        TDataCache cache;
        cache.setWatchMethod(method);
        TRootData* root = cache.openRoot(nullptr, &listener, folder);
        waitFor([&] { return !root->isScanning(); }, std::chrono::seconds(600));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::printf("watching %d files in %d folders through %s\n", files, folders,
                    std::string(platform::watchMethodName(root->getWatchThread()->watchMethod())).c_str());
        // A fresh scan of the same tree, once: the churn leaves the tree as it was, so every
        // round ends equal to it. Made before the figure of reference, so that what a scan
        // leaves in the allocator counts there and not in the first round.
        size_t freshNodes = 0;
        int64_t freshBytes = 0;
        {
            QuietListener freshListener;
            TDataCache fresh;
            TRootData* freshRoot = fresh.openRoot(nullptr, &freshListener, folder);
            waitFor([&] { return !freshRoot->isScanning(); }, std::chrono::seconds(600));
            {
                const TReadGuard read(fresh);
                census(*freshRoot->getRootNode(), freshNodes, freshBytes);
            }
            const TWriteGuard write(fresh);
            fresh.releaseRoot(&freshListener, freshRoot->getRootNode());
        }
        takePendingLines(); // the log console takes them as they come
        ::malloc_trim(0);
        const double before = residentMb();
        const ResidentKinds kindsBefore = residentKinds();
        std::printf("resident before the churn: %.1f MB (main heap %.1f, anonymous %.1f, files %.1f)\n",
                    before, kindsBefore.heap, kindsBefore.anonymous, kindsBefore.files);
        std::fflush(stdout);

        long operation = 0;
        for (int round = 1; round <= rounds; ++round) {
            const auto end = Clock::now() + std::chrono::seconds(seconds);
            long operations = 0;
            const auto started = Clock::now();
            while (Clock::now() < end) {
                for (int step = 0; step < 100; ++step, ++operation) {
                    // Everything made is removed again within the step.
                    const std::string in = folder + "/f" + std::to_string(operation % folders);
                    const std::string name = in + "/c" + std::to_string(operation);
                    writeFile(name, 100);
                    std::rename(name.c_str(), (name + "r").c_str());
                    ::unlink((name + "r").c_str());
                    const std::string made = in + "/dyr" + std::to_string(operation);
                    ::mkdir(made.c_str(), 0755);
                    writeFile(made + "/x", 10);
                    ::unlink((made + "/x").c_str());
                    ::rmdir(made.c_str());
                    operations += 8;
                }
            }
            const double rate = static_cast<double>(operations) /
                                std::chrono::duration<double>(Clock::now() - started).count();
            // Equal to the fresh scan, once the watch has caught up.
            size_t nodes = 0;
            int64_t bytes = 0;
            const bool equal = waitFor(
                [&] {
                    const TReadGuard read(cache);
                    nodes = 0;
                    bytes = 0;
                    census(*root->getRootNode(), nodes, bytes);
                    return nodes == freshNodes && bytes == freshBytes;
                },
                std::chrono::seconds(120));
            // Taken as the log console does (every 700 ms there), so that they are not
            // counted as the watch's memory.
            const size_t logged = takePendingLines().size();
            const double resident = residentMb();
            ::malloc_trim(0);
            const double trimmed = residentMb();
            std::printf("round %d: %.0f operations/s; %s (%zu nodes, %lld bytes against %zu, %lld); resident "
                        "%.1f MB, %.1f MB after trimming the heap (%+.1f%% of before); %zu log lines\n",
                        round, rate, equal ? "equal to a fresh scan" : "DIFFERS from a fresh scan", nodes,
                        static_cast<long long>(bytes), freshNodes, static_cast<long long>(freshBytes),
                        resident, trimmed, (trimmed - before) / before * 100.0, logged);
            const ResidentKinds kinds = residentKinds();
            std::printf("  growth by kind: main heap %+.1f MB, anonymous %+.1f MB, files %+.1f MB\n",
                        kinds.heap - kindsBefore.heap, kinds.anonymous - kindsBefore.anonymous,
                        kinds.files - kindsBefore.files);
            std::fflush(stdout);
            status |= equal ? 0 : 1;
        }
        const TWriteGuard write(cache);
        cache.releaseRoot(&listener, root->getRootNode());
    }
    std::filesystem::remove_all(folder);
    return status;
}
