// The one lock that guards every node tree and every treemap tree: many readers or one
// writer. A thread that holds read locks may take the write lock (while it waits, its own
// read holds do not count, so two promoting readers cannot deadlock, and it may find the
// tree changed once it writes); a writer may take the lock again, for reading or writing.
// New readers wait while a writer waits, so writers are not starved; readers that waited
// through a write get in before the next write starts, so readers are not starved either
// (phase-fair); a thread that already reads may always read again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace voluscope {

class TTreeLock {
public:
    TTreeLock() = default;
    TTreeLock(const TTreeLock&) = delete;
    TTreeLock& operator=(const TTreeLock&) = delete;

    void beginRead();
    void endRead();
    void beginWrite();
    // Takes the write lock only if no other thread holds or waits to read it and no one
    // writes; true when taken (endWrite ends it). Never waits beyond the counters' mutex.
    bool tryBeginWrite();
    void endWrite();

    // Every hold of the calling thread, for a wait on another thread that needs the lock.
    struct THolds {
        int reads = 0;
        int writes = 0;
    };
    // Gives up all of the calling thread's holds at once and returns them.
    THolds releaseAllHolds();
    // Takes back what releaseAllHolds returned (waiting like beginWrite or beginRead).
    void restoreHolds(const THolds& holds);

    // What the calling thread holds, for the rule checks and tests.
    int readHoldsOfThisThread() const;
    bool isWrittenByThisThread() const;
    // Whether the calling thread holds the lock at all, for reading or writing.
    bool isHeldByThisThread() const;

private:
    struct ThreadHolds {
        const TTreeLock* lock;
        int reads;
        int writes;
    };
    static thread_local std::vector<ThreadHolds> threadHolds_;
    ThreadHolds& holdsOfThisThread() const;
    void forgetIfIdle(ThreadHolds& holds) const;

    std::mutex mutex_;
    std::condition_variable changed_;
    int activeReadHolds_ = 0; // read holds of threads that are not writing
    int waitingWriters_ = 0;
    std::atomic<int> arrivingReaders_{0}; // threads without a hold on their way into beginRead
    bool readersTurn_ = false;            // the waiting readers go before the next writer
    bool writing_ = false;
};

// Scope guards over anything with the four lock operations (the lock, a node's proxy).
template <typename Lock>
class TReadGuard {
public:
    explicit TReadGuard(Lock& lock) : lock_(lock) { lock_.beginRead(); }
    ~TReadGuard() { lock_.endRead(); }
    TReadGuard(const TReadGuard&) = delete;
    TReadGuard& operator=(const TReadGuard&) = delete;

private:
    Lock& lock_;
};

template <typename Lock>
class TWriteGuard {
public:
    explicit TWriteGuard(Lock& lock) : lock_(lock) { lock_.beginWrite(); }
    ~TWriteGuard() { lock_.endWrite(); }
    TWriteGuard(const TWriteGuard&) = delete;
    TWriteGuard& operator=(const TWriteGuard&) = delete;

private:
    Lock& lock_;
};

// Gives up one read hold for the scope (around a blocking call or a wait) and takes it
// back on every exit path.
template <typename Lock>
class TReadReleaser {
public:
    explicit TReadReleaser(Lock& lock) : lock_(lock) { lock_.endRead(); }
    ~TReadReleaser() { lock_.beginRead(); }
    TReadReleaser(const TReadReleaser&) = delete;
    TReadReleaser& operator=(const TReadReleaser&) = delete;

private:
    Lock& lock_;
};

// The same for a write hold.
template <typename Lock>
class TWriteReleaser {
public:
    explicit TWriteReleaser(Lock& lock) : lock_(lock) { lock_.endWrite(); }
    ~TWriteReleaser() { lock_.beginWrite(); }
    TWriteReleaser(const TWriteReleaser&) = delete;
    TWriteReleaser& operator=(const TWriteReleaser&) = delete;

private:
    Lock& lock_;
};

// Gives up every hold of the calling thread on a TTreeLock for the scope (while it waits for
// a thread that needs the lock) and takes them all back on every exit path.
class TAllHoldsReleaser {
public:
    explicit TAllHoldsReleaser(TTreeLock& lock) : lock_(lock), holds_(lock.releaseAllHolds()) {}
    ~TAllHoldsReleaser() { lock_.restoreHolds(holds_); }
    TAllHoldsReleaser(const TAllHoldsReleaser&) = delete;
    TAllHoldsReleaser& operator=(const TAllHoldsReleaser&) = delete;

private:
    TTreeLock& lock_;
    TTreeLock::THolds holds_;
};

} // namespace voluscope
