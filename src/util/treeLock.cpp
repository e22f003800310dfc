// The tree lock: counters under one mutex, per-thread holds in thread-local storage.
#include "util/treeLock.h"

#include "util/ruleCheck.h"

#include <algorithm>
#include <vector>

namespace voluscope {

// Holds of the calling thread, one entry per lock it currently holds (usually one).
thread_local std::vector<TTreeLock::ThreadHolds> TTreeLock::threadHolds_;

TTreeLock::ThreadHolds& TTreeLock::holdsOfThisThread() const {
    for (ThreadHolds& holds : threadHolds_) {
        if (holds.lock == this) {
            return holds;
        }
    }
    threadHolds_.push_back({this, 0, 0});
    return threadHolds_.back();
}

void TTreeLock::forgetIfIdle(ThreadHolds& holds) const {
    if (holds.reads == 0 && holds.writes == 0) {
        const auto idle = std::find_if(threadHolds_.begin(), threadHolds_.end(),
                                       [this](const ThreadHolds& entry) { return entry.lock == this; });
        threadHolds_.erase(idle);
    }
}

int TTreeLock::readHoldsOfThisThread() const {
    for (const ThreadHolds& holds : threadHolds_) {
        if (holds.lock == this) {
            return holds.reads;
        }
    }
    return 0;
}

bool TTreeLock::isWrittenByThisThread() const {
    for (const ThreadHolds& holds : threadHolds_) {
        if (holds.lock == this) {
            return holds.writes > 0;
        }
    }
    return false;
}

bool TTreeLock::isHeldByThisThread() const {
    for (const ThreadHolds& holds : threadHolds_) {
        if (holds.lock == this) {
            return holds.reads > 0 || holds.writes > 0;
        }
    }
    return false;
}

void TTreeLock::beginRead() {
    ThreadHolds& holds = holdsOfThisThread();
    if (holds.writes > 0) {
        ++holds.reads; // inside our own write: counted when the write ends
        return;
    }
    if (holds.reads > 0) {
        const std::lock_guard lock(mutex_);
        ++activeReadHolds_;
        ++holds.reads;
        return;
    }
    // Counted before the mutex is taken: a writer that releases and retakes the mutex in a
    // tight loop must not keep a reader from even getting in line.
    arrivingReaders_.fetch_add(1);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !writing_ && (waitingWriters_ == 0 || readersTurn_); });
    if (arrivingReaders_.fetch_sub(1) == 1 && readersTurn_) {
        readersTurn_ = false; // every reader that waited is in: writers go first again
        changed_.notify_all();
    }
    ++activeReadHolds_;
    ++holds.reads;
}

void TTreeLock::endRead() {
    ThreadHolds& holds = holdsOfThisThread();
    VOLUSCOPE_CHECK(holds.reads > 0, "endRead ends a read hold of the calling thread");
    --holds.reads;
    if (holds.writes == 0) {
        std::lock_guard lock(mutex_);
        if (--activeReadHolds_ == 0) {
            changed_.notify_all();
        }
    }
    forgetIfIdle(holds);
}

void TTreeLock::beginWrite() {
    ThreadHolds& holds = holdsOfThisThread();
    if (holds.writes > 0) {
        ++holds.writes;
        return;
    }
    std::unique_lock lock(mutex_);
    ++waitingWriters_;
    // Our own read holds must not keep another writer (or ourselves) waiting.
    activeReadHolds_ -= holds.reads;
    if (activeReadHolds_ == 0) {
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return !writing_ && !readersTurn_ && activeReadHolds_ == 0; });
    --waitingWriters_;
    writing_ = true;
    holds.writes = 1;
}

bool TTreeLock::tryBeginWrite() {
    ThreadHolds& holds = holdsOfThisThread();
    if (holds.writes > 0) {
        ++holds.writes;
        return true;
    }
    {
        const std::lock_guard lock(mutex_);
        // Readers on their way in (a repaint) go first, as they would after a write.
        if (!writing_ && !readersTurn_ && activeReadHolds_ == holds.reads && arrivingReaders_.load() == 0) {
            activeReadHolds_ -= holds.reads;
            writing_ = true;
            holds.writes = 1;
            return true;
        }
    }
    forgetIfIdle(holds);
    return false;
}

void TTreeLock::endWrite() {
    ThreadHolds& holds = holdsOfThisThread();
    VOLUSCOPE_CHECK(holds.writes > 0, "endWrite ends a write hold of the calling thread");
    if (--holds.writes > 0) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        writing_ = false;
        activeReadHolds_ += holds.reads; // back to an ordinary reader
        // Readers that waited for this write get in before the next writer does, so a
        // stream of short writes (a scan) cannot keep a reader (a repaint) out for long.
        readersTurn_ = arrivingReaders_.load() > 0;
        changed_.notify_all();
    }
    forgetIfIdle(holds);
}

TTreeLock::THolds TTreeLock::releaseAllHolds() {
    ThreadHolds& holds = holdsOfThisThread();
    const THolds saved{holds.reads, holds.writes};
    {
        std::lock_guard lock(mutex_);
        if (holds.writes > 0) {
            writing_ = false; // read holds taken inside the write were never counted
            readersTurn_ = arrivingReaders_.load() > 0;
        } else {
            activeReadHolds_ -= holds.reads;
        }
        changed_.notify_all();
    }
    holds.reads = 0;
    holds.writes = 0;
    forgetIfIdle(holds);
    return saved;
}

void TTreeLock::restoreHolds(const THolds& saved) {
    if (saved.writes > 0) {
        beginWrite();
        ThreadHolds& holds = holdsOfThisThread();
        holds.writes = saved.writes;
        holds.reads = saved.reads; // inside the write: counted again when it ends
    } else if (saved.reads > 0) {
        beginRead();
        ThreadHolds& holds = holdsOfThisThread();
        std::lock_guard lock(mutex_);
        activeReadHolds_ += saved.reads - 1;
        holds.reads = saved.reads;
    }
}

} // namespace voluscope
