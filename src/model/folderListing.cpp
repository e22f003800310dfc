// Directory listings and their prefetching.
#include "model/folderListing.h"

#include "platform/directoryReader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <system_error>
#include <thread>

namespace voluscope {

// Reads a directory in chunks, listing the names first and then inspecting each entry, and can run
// such reads on a worker thread ahead of their use. The reader and a helper thread claim a chunk's
// entries through an atomic counter, and finish then drops the vanished ones. A listing has two
// chunks that swap roles when the next one was read ahead. The prefetcher guards its jobs with one
// mutex, released during the reads themselves; a job goes from queued to reading to done, and take
// or cancel removes it.
TFolderListing::TFolderListing() = default;
TFolderListing::~TFolderListing() = default;

int TFolderListing::read(int parentFd, const std::string& name, const std::string& path) {
    reader_ = std::make_unique<platform::DirectoryReader>();
    const bool opened = parentFd >= 0 ? reader_->openAt(parentFd, name.c_str()) : reader_->open(path);
    if (!opened) {
        const int error = reader_->error();
        reader_.reset();
        return error;
    }
    // Both are set before readChunk because the inspections use them, on this thread and on a
    // helper's, which sees them through the release store of kListed.
    fd_ = reader_->fd();
    device_ = reader_->device();
    readChunk(chunks_[current_]);
    return 0;
}

bool TFolderListing::readMore() {
    if (aheadRead_) {
        finish(chunks_[1 - current_]); // readAhead inspected every entry, helped or not
        current_ = 1 - current_;
        aheadRead_ = false;
        return !chunks_[current_].entries.empty();
    }
    TChunk& chunk = chunks_[current_];
    if (!reader_) {
        chunk.names.clear();
        chunk.entries.clear();
        return false;
    }
    readChunk(chunk);
    return !chunk.entries.empty();
}

bool TFolderListing::park() {
    struct statx identity {};
    // The identity comes from the open descriptor itself (empty path) before it closes, since
    // unparkFromChild compares against it. If statx fails, the directory stays open.
    if (reader_ || parked_ || fd_ < 0 || ::statx(fd_, "", AT_EMPTY_PATH, STATX_INO, &identity) != 0) {
        return false;
    }
    device_ = platform::deviceOf(identity);
    inode_ = identity.stx_ino;
    directory_.reset();
    fd_ = -1;
    parked_ = true;
    return true;
}

bool TFolderListing::closeForGood() {
    if (reader_ || parked_) {
        return false;
    }
    directory_.reset();
    fd_ = -1;
    return true;
}

bool TFolderListing::unparkFromChild(int childFd) {
    if (!parked_) {
        return fd_ >= 0;
    }
    // Cleared before anything can fail, so a failed attempt leaves the listing neither parked nor
    // open, and a second call returns false from the test above.
    parked_ = false;
    if (childFd < 0) {
        return false;
    }
    platform::UniqueFd parent(::openat(childFd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct statx identity {};
    if (!parent.valid() || ::statx(parent.get(), "", AT_EMPTY_PATH, STATX_INO, &identity) != 0 ||
        platform::deviceOf(identity) != device_ || identity.stx_ino != inode_) {
        return false;
    }
    // The number may differ from the one before parking, so callers must ask fd() again.
    fd_ = parent.get();
    directory_ = std::move(parent);
    return true;
}

void TFolderListing::readAhead() {
    if (reader_ && !aheadRead_) {
        TChunk& ahead = chunks_[1 - current_];
        list(ahead);
        // Dropping vanished entries is left to readMore: the owner may still be inspecting one in
        // helpReadAhead, and finish would move entries under it.
        inspectClaimed(ahead);
        aheadRead_ = true;
    }
}

int TFolderListing::stateOnceListed(const TChunk& chunk) {
    int state = chunk.state.load();
    while (state == kListing) { // a listing takes a fraction of the inspection's time
        std::this_thread::yield();
        state = chunk.state.load();
    }
    return state;
}

bool TFolderListing::helpReadAhead() {
    TChunk& ahead = chunks_[1 - current_];
    return stateOnceListed(ahead) == kListed && inspectClaimed(ahead) > 0;
}

bool TFolderListing::helpRead() {
    TChunk& chunk = chunks_[current_];
    // Counted before the state is read: the reader marks the chunk inspected before it
    // counts its helpers, so either this sees the mark or the reader waits for this.
    chunk.helpers.fetch_add(1);
    const bool helped = stateOnceListed(chunk) == kListed && inspectClaimed(chunk) > 0;
    chunk.helpers.fetch_sub(1);
    return helped;
}

void TFolderListing::readChunk(TChunk& chunk) {
    list(chunk);
    inspectClaimed(chunk);
    // From here a new helper claims nothing, and waiting for the count to reach zero keeps finish
    // from moving entries while a helper still writes one.
    chunk.state.store(kInspected);
    while (chunk.helpers.load() != 0) { // a helper ends with the one inspection it claimed
        std::this_thread::yield();
    }
    finish(chunk);
}

void TFolderListing::list(TChunk& chunk) {
    chunk.state.store(kListing, std::memory_order_release);
    chunk.names.clear();
    chunk.nameOffsets.clear();
    chunk.types.clear();
    const char* name = nullptr;
    unsigned char type = 0;
    while (chunk.nameOffsets.size() < kChunkEntries && reader_->nextName(name, type)) {
        // Offsets rather than pointers, because appending can reallocate names; inspection, which
        // needs pointers into it, starts only after the last append.
        chunk.nameOffsets.push_back(static_cast<uint32_t>(chunk.names.size()));
        chunk.names.append(name);
        chunk.names.push_back('\0');
        chunk.types.push_back(type);
    }
    // A full chunk cannot tell whether more follows: exactly 4096 names leave the reader in place,
    // and the next chunk comes out empty.
    if (chunk.nameOffsets.size() < kChunkEntries) {
        // Read to the end: keep the directory open, free the enumeration's buffer.
        directory_ = reader_->detachDescriptor();
        reader_.reset();
    }
    chunk.entries.resize(chunk.nameOffsets.size());
    chunk.present.assign(chunk.nameOffsets.size(), 1);
    chunk.nextToInspect.store(0, std::memory_order_relaxed);
    // Publishes the names, offsets and reset counter to a helper, whose load in stateOnceListed
    // acquires them.
    chunk.state.store(kListed, std::memory_order_release);
}

size_t TFolderListing::inspectClaimed(TChunk& chunk) const {
    const size_t count = chunk.entries.size();
    for (size_t inspected = 0;; ++inspected) {
        // Each index goes to one thread, so entries and present need no lock. With 3 entries, two
        // threads share out 0, 1 and 2, then draw 3 and 4 and stop.
        const size_t index = chunk.nextToInspect.fetch_add(1, std::memory_order_relaxed);
        if (index >= count) {
            return inspected;
        }
        chunk.present[index] =
            platform::DirectoryReader::inspect(fd_, device_, chunk.names.data() + chunk.nameOffsets[index],
                                               chunk.types[index], chunk.entries[index]);
    }
}

void TFolderListing::finish(TChunk& chunk) {
    size_t kept = 0;
    for (size_t index = 0; index < chunk.entries.size(); ++index) {
        if (chunk.present[index]) {
            // Compacts in place and keeps the order: present values 1, 0, 1 copy entry 2 to slot 1
            // and leave 2 entries. The names stay where they are, so the copied entries still
            // point at them.
            chunk.entries[kept++] = chunk.entries[index];
        }
    }
    chunk.entries.resize(kept);
    chunk.state.store(kUnread, std::memory_order_relaxed); // ready to be read ahead into later
}

TListingPrefetcher::~TListingPrefetcher() {
    {
        const std::lock_guard guard(mutex_);
        // Set under the mutex so that the worker cannot miss it between testing its condition and
        // going to sleep.
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

// The caller holds mutex_. A list iterator stays valid after the lock is released, as long as that
// job is not erased.
std::list<TListingPrefetcher::TJob>::iterator TListingPrefetcher::find(TTicket ticket) {
    for (auto job = jobs_.begin(); job != jobs_.end(); ++job) {
        if (job->ticket == ticket) {
            return job;
        }
    }
    return jobs_.end();
}

TListingPrefetcher::TTicket TListingPrefetcher::request(int parentFd, std::string name) {
    return enqueue(parentFd, std::move(name), nullptr);
}

TListingPrefetcher::TTicket TListingPrefetcher::requestChunk(TFolderListing& listing) {
    return enqueue(-1, {}, &listing);
}

TListingPrefetcher::TTicket TListingPrefetcher::enqueue(int parentFd, std::string name,
                                                        TFolderListing* chunkOf) {
    TTicket ticket = 0;
    {
        const std::lock_guard guard(mutex_);
        ticket = nextTicket_++;
        jobs_.push_back({ticket, parentFd, std::move(name), chunkOf, TState::queued, nullptr, 0});
        // The new worker blocks on mutex_ until this scope ends. After a refusal no further start
        // is tried.
        if (!worker_.joinable() && !workerRefused_) {
            try {
                worker_ = std::thread([this] { work(); });
            } catch (const std::system_error&) {
                // No room for another thread (an address-space limit): every job stays
                // queued, and take() reads it on the scan's own thread.
                workerRefused_ = true;
            }
        }
    }
    changed_.notify_all();
    return ticket;
}

std::unique_ptr<TFolderListing> TListingPrefetcher::take(TTicket ticket, int& error) {
    std::unique_lock lock(mutex_);
    auto job = find(ticket);
    // An unknown or already used ticket gives null with error 0, while a failed read gives a
    // listing and its errno code.
    if (job == jobs_.end()) {
        error = 0;
        return nullptr;
    }
    if (job->state == TState::reading && job->listing) {
        // Being read: inspect its entries alongside the worker rather than wait idle.
        TFolderListing* reading = job->listing.get();
        lock.unlock();
        reading->helpRead();
        lock.lock();
    } else if (job->state == TState::queued) {
        // Not started: reading it here is quicker than waiting for the worker to reach it.
        const int parentFd = job->parentFd;
        const std::string name = std::move(job->name);
        // Erased before the lock is released, so that the worker cannot start the same folder.
        jobs_.erase(job);
        lock.unlock();
        auto listing = std::make_unique<TFolderListing>();
        error = listing->read(parentFd, name, {});
        return listing;
    }
    // Helping may end while the worker still inspects its last entry, so the end of the read is
    // awaited; a job already done passes straight through.
    changed_.wait(lock, [&] { return job->state == TState::done; });
    error = job->error;
    std::unique_ptr<TFolderListing> listing = std::move(job->listing);
    jobs_.erase(job);
    return listing;
}

void TListingPrefetcher::cancel(TTicket ticket) {
    std::unique_lock lock(mutex_);
    auto job = find(ticket);
    if (job == jobs_.end()) {
        return;
    }
    // The worker keeps a pointer to the job and writes its state after the read, so erasing it
    // earlier would leave that pointer dangling. A queued job goes at once.
    changed_.wait(lock, [&] { return job->state != TState::reading; });
    jobs_.erase(job);
}

bool TListingPrefetcher::helpWithReading() {
    TFolderListing* listing = nullptr;
    TFolderListing* chunkOf = nullptr;
    {
        const std::lock_guard lock(mutex_);
        for (const TJob& job : jobs_) {
            // With one worker at most one job is in this state, so the first match is enough.
            if (job.state == TState::reading) {
                listing = job.listing.get();
                chunkOf = job.chunkOf;
                break;
            }
        }
    }
    // The job stays until this thread takes or cancels it, and with it its listing.
    if (chunkOf) {
        return chunkOf->helpReadAhead();
    }
    return listing && listing->helpRead();
}

void TListingPrefetcher::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] {
            if (stopping_) {
                return true;
            }
            for (const TJob& job : jobs_) {
                if (job.state == TState::queued) {
                    return true;
                }
            }
            return false;
        });
        if (stopping_) {
            return;
        }
        // The newest request first: the scan itself reads the oldest ones, which it needs
        // next, so the two work from opposite ends instead of on the same listing.
        TJob* next = nullptr;
        for (auto job = jobs_.rbegin(); job != jobs_.rend(); ++job) {
            if (job->state == TState::queued) {
                next = &*job;
                break;
            }
        }
        // Marked before the lock is released, so that take and cancel leave the job in place while
        // next points to it.
        next->state = TState::reading;
        if (TFolderListing* listing = next->chunkOf) {
            lock.unlock();
            listing->readAhead();
            lock.lock();
            next->state = TState::done;
            changed_.notify_all();
            continue;
        }
        const int parentFd = next->parentFd;
        const std::string name = next->name;
        // Created before the read starts, so that take() can help with it.
        next->listing = std::make_unique<TFolderListing>();
        TFolderListing* listing = next->listing.get();
        lock.unlock();
        // Runs unlocked so that requests and helpers get in meanwhile; the result is recorded
        // under the lock again, where waiting threads test the state.
        const int error = listing->read(parentFd, name, {});
        lock.lock();
        next->error = error;
        next->state = TState::done;
        changed_.notify_all();
    }
}

} // namespace voluscope
