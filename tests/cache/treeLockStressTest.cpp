// The tree lock under load: readers, promoting readers and re-entrant writers on several
// threads, checked against a shared invariant that only holds under mutual exclusion.
#include "support/polling.h"
#include "util/treeLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

using namespace voluscope;
using voluscope::testing::pollUntil;

namespace {

// What the threads share: two plain counters that writers change one after the other (so
// a reader that runs beside a writer sees them differ, and a data race shows under
// ThreadSanitizer), and the numbers of threads inside read and write sections.
struct Shared {
    TTreeLock lock;
    long first = 0;
    long second = 0;
    std::atomic<int> readers{0};
    std::atomic<int> writers{0};
    std::atomic<int> faults{0};
};

void readSection(Shared& shared) {
    if (shared.writers.load() != 0 || shared.first != shared.second) {
        ++shared.faults;
    }
}

// The write section: no other writer and no reader may be inside.
void writeSection(Shared& shared) {
    if (shared.writers.fetch_add(1) != 0 || shared.readers.load() != 0) {
        ++shared.faults;
    }
    ++shared.first;
    std::this_thread::yield();
    ++shared.second;
    shared.writers.fetch_sub(1);
}

void worker(Shared& shared, unsigned seed, int rounds) {
    std::mt19937 random(seed);
    for (int round = 0; round < rounds; ++round) {
        switch (random() % 5) {
        case 0: { // a plain reader that reads again while reading
            const TReadGuard read(shared.lock);
            ++shared.readers;
            readSection(shared);
            {
                const TReadGuard again(shared.lock);
                readSection(shared);
            }
            --shared.readers;
            break;
        }
        case 1: { // a reader that promotes, as a scan does for each change
            const TReadGuard read(shared.lock);
            ++shared.readers;
            readSection(shared);
            // While it waits to write, its read holds do not count: it reads nothing then,
            // and may find the data changed by another writer once it writes.
            --shared.readers;
            {
                const TWriteGuard write(shared.lock);
                writeSection(shared);
            }
            ++shared.readers;
            readSection(shared);
            --shared.readers;
            break;
        }
        case 2: { // a writer that takes the lock again for writing and for reading
            const TWriteGuard write(shared.lock);
            writeSection(shared);
            {
                const TWriteGuard again(shared.lock);
                const TReadGuard read(shared.lock);
                writeSection(shared);
            }
            writeSection(shared);
            break;
        }
        case 3: { // a reader that writes only when the lock is free at once, as a scan that
                  // has other work to do meanwhile
            const TReadGuard read(shared.lock);
            ++shared.readers;
            readSection(shared);
            --shared.readers;
            if (shared.lock.tryBeginWrite()) {
                writeSection(shared);
                shared.lock.endWrite();
            }
            ++shared.readers;
            readSection(shared);
            --shared.readers;
            break;
        }
        default: { // a reader that gives its hold up for a moment, as scans do per entry
            const TReadGuard read(shared.lock);
            { const TReadReleaser letWritersIn(shared.lock); }
            ++shared.readers;
            readSection(shared);
            --shared.readers;
            break;
        }
        }
    }
}

TEST(TreeLockStress, ReadersPromotersAndReentrantWritersKeepMutualExclusion) {
    Shared shared;
    constexpr int kThreads = 6;
    constexpr int kRounds = 3000;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            worker(shared, 1234u + static_cast<unsigned>(i), kRounds);
            ++finished;
        });
    }
    // A deadlock shows as threads that never finish: fail instead of hanging.
    const bool allFinished = pollUntil([&] { return finished.load() == kThreads; }, std::chrono::seconds(60));
    ASSERT_TRUE(allFinished) << "threads deadlocked";
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(shared.faults.load(), 0);
    EXPECT_EQ(shared.first, shared.second);
    EXPECT_GT(shared.first, 0);
}

TEST(TreeLockStress, TryingToWriteTakesTheLockOnlyWhenNoOtherThreadHoldsIt) {
    enum class Other { none, reads, writes };
    const struct {
        const char* caption;
        Other other;
        bool ownRead;
        bool ownWrite;
        bool taken;
    } cases[] = {
        {"a free lock", Other::none, false, false, true},
        {"promoting this thread's own read hold", Other::none, true, false, true},
        {"again inside this thread's own write", Other::none, false, true, true},
        {"another thread reads", Other::reads, false, false, false},
        {"another thread reads beside this one's read", Other::reads, true, false, false},
        {"another thread writes", Other::writes, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        TTreeLock lock;
        std::atomic<bool> holding{false};
        std::atomic<bool> release{false};
        std::thread other;
        if (c.other != Other::none) {
            other = std::thread([&] {
                c.other == Other::reads ? lock.beginRead() : lock.beginWrite();
                holding = true;
                pollUntil([&] { return release.load(); }, std::chrono::seconds(60));
                c.other == Other::reads ? lock.endRead() : lock.endWrite();
            });
            ASSERT_TRUE(pollUntil([&] { return holding.load(); }, std::chrono::seconds(60)));
        }
        if (c.ownRead) {
            lock.beginRead();
        }
        if (c.ownWrite) {
            lock.beginWrite();
        }
        const bool taken = lock.tryBeginWrite();
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(lock.isWrittenByThisThread(), c.taken || c.ownWrite);
        if (taken) {
            lock.endWrite();
        }
        if (c.ownWrite) {
            lock.endWrite();
        }
        EXPECT_EQ(lock.readHoldsOfThisThread(), c.ownRead ? 1 : 0) << "read holds kept as they were";
        if (c.ownRead) {
            lock.endRead();
        }
        release = true;
        if (other.joinable()) {
            other.join();
        }
        // Nothing is left held: another thread writes at once.
        std::thread([&] {
            EXPECT_TRUE(lock.tryBeginWrite());
            lock.endWrite();
        }).join();
    }
}

TEST(TreeLockStress, TwoReadersPromotingAtOnceBothGetTheWriteLock) {
    // Each holds a read lock and waits at a barrier before promoting, so both promote while
    // the other still reads: with read holds that kept blocking, this would deadlock.
    Shared shared;
    constexpr int kRounds = 500;
    std::atomic<int> arrived{0};
    std::atomic<int> finished{0};
    auto promoter = [&](int self) {
        for (int round = 0; round < kRounds; ++round) {
            const TReadGuard read(shared.lock);
            ++shared.readers;
            arrived.fetch_add(1);
            while (arrived.load() < 2 * (round + 1)) {
                std::this_thread::yield();
            }
            --shared.readers; // not reading while it waits to write
            {
                const TWriteGuard write(shared.lock);
                writeSection(shared);
            }
        }
        finished += self;
    };
    std::thread one(promoter, 1);
    std::thread two(promoter, 2);
    const bool done = pollUntil([&] { return finished.load() == 3; }, std::chrono::seconds(60));
    ASSERT_TRUE(done) << "promoting readers deadlocked";
    one.join();
    two.join();
    EXPECT_EQ(shared.faults.load(), 0);
    EXPECT_EQ(shared.first, 2 * kRounds);
}

TEST(TreeLockStress, AReaderGetsInBetweenTheWritesOfAScanLikeWriter) {
    // A writer that holds a read lock and promotes for one short write after another, as a
    // scan does for each entry. A reader that arrives meanwhile must get in after the write
    // under way (and perhaps the one already waiting), not after the writer runs dry.
    TTreeLock lock;
    std::atomic<bool> stop{false};
    std::atomic<long> writes{0};
    std::thread scan([&] {
        const TReadGuard read(lock);
        while (!stop.load()) {
            { const TReadReleaser letWritersIn(lock); }
            const TWriteGuard write(lock);
            writes.fetch_add(1);
        }
    });
    ASSERT_TRUE(pollUntil([&] { return writes.load() > 100; }));
    // A reader preempted before it gets in line may see many writes pass, so the rule is
    // checked on most rounds, not on every one.
    constexpr int kRounds = 200;
    int roundsWithinThreeWrites = 0;
    for (int round = 0; round < kRounds; ++round) {
        const long before = writes.load();
        lock.beginRead();
        roundsWithinThreeWrites += writes.load() - before <= 3 ? 1 : 0;
        lock.endRead();
    }
    stop = true;
    scan.join();
    std::printf("within three writes: %d of %d\n", roundsWithinThreeWrites, kRounds);
    EXPECT_GE(roundsWithinThreeWrites, kRounds * 9 / 10);
}

TEST(TreeLockStress, ReleasingAllHoldsLetsAnotherThreadWriteAndRestoresThemAll) {
    TTreeLock lock;
    lock.beginRead();
    lock.beginWrite();
    lock.beginWrite();
    lock.beginRead();
    std::atomic<bool> otherWrote{false};
    {
        const TAllHoldsReleaser released(lock);
        EXPECT_EQ(lock.readHoldsOfThisThread(), 0);
        EXPECT_FALSE(lock.isWrittenByThisThread());
        std::thread other([&] {
            const TWriteGuard write(lock);
            otherWrote = true;
        });
        other.join();
    }
    EXPECT_TRUE(otherWrote.load());
    EXPECT_TRUE(lock.isWrittenByThisThread());
    EXPECT_EQ(lock.readHoldsOfThisThread(), 2);
    lock.endRead();
    lock.endWrite();
    lock.endWrite();
    EXPECT_FALSE(lock.isWrittenByThisThread());
    EXPECT_EQ(lock.readHoldsOfThisThread(), 1);
    // Still a reader that counts: a writer on another thread must wait for it.
    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        const TWriteGuard write(lock);
        writerIn = true;
    });
    EXPECT_FALSE(pollUntil([&] { return writerIn.load(); }, std::chrono::milliseconds(100)));
    lock.endRead();
    writer.join();
    EXPECT_TRUE(writerIn.load());
}

} // namespace
