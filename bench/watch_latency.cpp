// Latency of the watch thread: the time from a write to a file below a scanned root until
// the views hear the node-modified notification that carries the new size. Prints the
// median (and spread) over 100 writes.
#include "cache/dataCache.h"
#include "model/fileSystemNode.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace voluscope;
using Clock = std::chrono::steady_clock;

namespace {

// Notes when the watched file's node first reaches the awaited size.
class TimingListener : public TFileSystemNodeListener {
public:
    void lockForWrite() override {}
    void unlockForWrite() override {}
    void closeView() override {}
    TSyncResult nodeAdded(TFileSystemNode*, uint8_t) override { return {}; }
    // Reads the clock inside the callback, so the polling interval of waitFor adds nothing to the
    // measured latency.
    TSyncResult nodeModified(TFileSystemNode* node, uint8_t, const TFileModifiedAttributes&) override {
        // A reachedAt of zero means nothing is noted yet. Once it is set, a repeated notification
        // with the same size cannot replace the first time.
        if (node->getName() == "target.bin" && node->getSize() == awaitedSize.load() &&
            reachedAt.load() == 0) {
            reachedAt = Clock::now().time_since_epoch().count();
        }
        return {};
    }
    TSyncResult nodeRemoved(TFileSystemNode*) override { return {}; }
    bool isRootNode(const TFileSystemNode*) const override { return false; }

    // Set by main and read in the callback, hence atomic. It starts at -1 so that the empty file
    // found by the scan does not match.
    std::atomic<int64_t> awaitedSize{-1};
    std::atomic<Clock::rep> reachedAt{0};
};

// Polls every 50 microseconds and gives up with false after 10 seconds, so a lost notification
// ends the run instead of hanging it.
bool waitFor(const std::function<bool()>& condition) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

} // namespace

int main() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
    // real folder name afterwards.
    std::string folder = std::string(base && *base ? base : "/tmp") + "/voluscope-bench-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string target = folder + "/sub/target.bin";
    std::filesystem::create_directories(folder + "/sub");
    ::close(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));

    constexpr int kWrites = 100;
    constexpr int kChunk = 100;
    std::vector<double> latenciesUs;
    {
        TimingListener listener; // outlives the cache
        TDataCache cache;
        TRootData* root = cache.openRoot(nullptr, &listener, folder);
        waitFor([&] {
            // The guard lives for one poll, so the lock is free again while waitFor sleeps.
            const TReadGuard read(cache);
            return !root->isScanning();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let the watches settle

        const std::string chunk(kChunk, 'b');
        for (int i = 0; i < kWrites; ++i) {
            listener.reachedAt = 0;
            // The file starts empty and each write appends 100 bytes, so write 0 awaits 100 and
            // write 2 awaits 300. Set before the write, as the notification may come at once.
            listener.awaitedSize = static_cast<int64_t>(kChunk) * (i + 1);
            // Taken before the open, so the latency includes opening the file as well as writing
            // to it.
            const Clock::time_point start = Clock::now();
            const int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            // A short write counts as a failure too, as the awaited sizes would no longer match
            // the file.
            if (fd < 0 || ::write(fd, chunk.data(), chunk.size()) != kChunk) {
                std::perror("write");
                return 1;
            }
            ::close(fd);
            if (!waitFor([&] { return listener.reachedAt.load() != 0; })) {
                std::fprintf(stderr, "no notification for write %d\n", i);
                return 1;
            }
            const auto reached = Clock::time_point(Clock::duration(listener.reachedAt.load()));
            latenciesUs.push_back(std::chrono::duration<double, std::micro>(reached - start).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // writes apart, not in one batch
        }
        // Declared after the cache, so the lock is released before the cache is destroyed.
        const TWriteGuard write(cache);
        cache.releaseRoot(&listener, root->getRootNode());
    }
    std::filesystem::remove_all(folder);

    std::sort(latenciesUs.begin(), latenciesUs.end());
    // Takes the value at a rank of the sorted list, rounded down: with 100 values, 0.5 gives index
    // 49, 0.1 index 9 and 0.9 index 89.
    const auto at = [&](double fraction) {
        return latenciesUs[static_cast<size_t>(fraction * static_cast<double>(latenciesUs.size() - 1))];
    };
    std::printf("watch latency over %d writes (write -> node-modified with the new size):\n", kWrites);
    std::printf("  median %.0f us, 10%% %.0f us, 90%% %.0f us, min %.0f us, max %.0f us\n", at(0.5), at(0.1),
                at(0.9), latenciesUs.front(), latenciesUs.back());
    return 0;
}
