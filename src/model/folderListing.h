// The entries of one directory, read in one go before any of them is applied to the tree,
// and a prefetcher that reads the listings of folders a scan is about to enter on a thread
// of its own, so that the system calls of listing run beside the tree work of the scan.
#pragma once

#include "platform/findData.h"
#include "platform/uniqueFd.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace voluscope {

namespace platform {
class DirectoryReader;
}

// Entries are read in chunks, so that a folder of a hundred thousand files never holds all
// of its listing at once; most folders fit in their first chunk. The next chunk of a large
// folder can be read ahead on another thread (readAhead) while the current one is used.
class TFolderListing {
public:
    // Most entries one chunk holds.
    static constexpr size_t kChunkEntries = 4096;

    TFolderListing();
    ~TFolderListing();

    // Opens the directory `name` inside the directory open in `parentFd`, or the one at
    // `path` when `parentFd` is negative, and reads the first chunk of its entries. Returns 0
    // or the errno code of the failure. The directory stays open afterwards (see fd()) so
    // that entries can be opened relative to it.
    int read(int parentFd, const std::string& name, const std::string& path);

    // Replaces the entries by the next chunk (the one read ahead, if any); false (and no
    // entries) when all were read.
    bool readMore();

    // True while entries remain to be read after the current chunk.
    bool hasMore() const { return reader_ != nullptr; }

    // Reads the next chunk into spare storage, for readMore to take: the only call that may
    // run on another thread while the owner uses entries() and fd(), and at most one at a
    // time. The owner must know it has ended (through the thread that ran it) before it
    // calls anything else but helpReadAhead.
    void readAhead();
    // Called by the owner while readAhead may run: once the next chunk's names are listed,
    // inspects (statx) the entries readAhead has not reached, so that one huge folder is
    // inspected by two threads. Returns at once when readAhead has not started. True when
    // it inspected an entry.
    bool helpReadAhead();
    // Called by another thread while read() runs on this listing (a prefetcher's worker):
    // inspects (statx) the entries of its first chunk that read() has not reached, so that a
    // scan waiting for the listing works on it instead. Returns once no entry is left to
    // claim, or at once when the listing is not being read. True when it inspected an entry.
    bool helpRead();

    const std::vector<platform::TFindData>& entries() const { return chunks_[current_].entries; }
    // The directory's descriptor; -1 while it is parked, after a failed unpark and once
    // closed for good.
    int fd() const { return fd_; }

    // A scan deep in a tree closes the directories of the folders it has listed and is not
    // in, so that the descriptors it holds do not grow with the depth. Closes the directory
    // and keeps its entries and identity; false (nothing done) while entries remain to be
    // read. No request of a prefetcher may name the descriptor.
    bool park();
    bool isParked() const { return parked_; }
    // Reopens a parked directory as the parent ("..") of the directory open in `childFd`,
    // without following links, and checks that it is the same directory. False when it
    // cannot be opened or is another one (the tree changed meanwhile): fd() is then -1.
    bool unparkFromChild(int childFd);
    // Closes the directory for good and keeps its entries, for a scan that opens nothing
    // more from it (its last subfolder is open already): no reopening, no identity check.
    // False (nothing done) while entries remain to be read.
    bool closeForGood();

private:
    // A chunk is read in three steps: its names are listed, then its entries are inspected
    // (by one thread, or by two taking entries in turn), then entries that vanished
    // meanwhile are dropped.
    struct TChunk {
        std::string names; // every name, NUL-terminated, so that one can be handed to openat
        std::vector<uint32_t> nameOffsets;
        std::vector<unsigned char> types;
        std::vector<platform::TFindData> entries;
        std::vector<uint8_t> present; // per entry, 0 when it vanished before its inspection
        std::atomic<size_t> nextToInspect{0};
        std::atomic<int> state{kUnread};
        std::atomic<int> helpers{0}; // threads in helpRead, which finish waits for
    };
    // kInspected: every entry claimed, the reader about to drop the vanished ones.
    enum : int { kUnread, kListing, kListed, kInspected };
    // The chunk's state once its names are listed (waiting while they are being listed).
    static int stateOnceListed(const TChunk& chunk);
    void readChunk(TChunk& chunk);
    void list(TChunk& chunk);
    // Inspects entries not yet claimed until none is left; returns how many it inspected.
    size_t inspectClaimed(TChunk& chunk) const;
    static void finish(TChunk& chunk);

    // The current chunk and the one read ahead; they swap roles by index, never by moving,
    // because the entries' names point into their chunk's storage.
    TChunk chunks_[2];
    int current_ = 0;
    bool aheadRead_ = false;
    // The enumeration while entries remain; afterwards only its descriptor is kept.
    std::unique_ptr<platform::DirectoryReader> reader_;
    platform::UniqueFd directory_;
    int fd_ = -1; // the directory's descriptor, the same number until it is parked
    uint64_t device_ = ~uint64_t{0};
    uint64_t inode_ = 0; // set while parked, to recognise the directory when it reopens
    bool parked_ = false;
};

// Reads requested listings in the background, newest first (the caller reads the oldest
// itself when it needs one that has not been started, and helps with it when it is being
// read). A request names a
// folder by its parent's open descriptor, which must stay open until the request has been
// taken or cancelled.
class TListingPrefetcher {
public:
    using TTicket = uint64_t;

    TListingPrefetcher() = default;
    // Waits for the listing being read, if any, and drops the rest.
    ~TListingPrefetcher();
    TListingPrefetcher(const TListingPrefetcher&) = delete;
    TListingPrefetcher& operator=(const TListingPrefetcher&) = delete;

    // Asks for the listing of `name` inside `parentFd`. The worker starts on the first call.
    TTicket request(int parentFd, std::string name);

    // Asks for the next chunk of `listing` to be read ahead (TFolderListing::readAhead).
    // The listing must outlive the request: cancel() it before readMore or before the
    // listing goes; a request not started by then is dropped and readMore reads itself.
    TTicket requestChunk(TFolderListing& listing);

    // The listing of a requested folder and the errno code of its read (0 on success): the
    // prefetched one, waiting for it while it is being read, or read now by the caller when
    // the worker has not started it.
    std::unique_ptr<TFolderListing> take(TTicket ticket, int& error);

    // Drops a request: waits for it if it is being read. Safe for tickets already taken.
    void cancel(TTicket ticket);

    // Inspects entries of the listing or chunk the worker is reading, if any, for a caller
    // that would otherwise wait (for the tree lock, say). Only the thread that takes and
    // cancels the requests may call it. True when it inspected an entry.
    bool helpWithReading();

private:
    enum class TState { queued, reading, done };
    struct TJob {
        TTicket ticket;
        int parentFd;
        std::string name;
        TFolderListing* chunkOf = nullptr; // set for a chunk read ahead
        TState state = TState::queued;
        std::unique_ptr<TFolderListing> listing;
        int error = 0;
    };

    // Queues a job (a listing to read, or `chunkOf`'s next chunk) and starts the worker.
    TTicket enqueue(int parentFd, std::string name, TFolderListing* chunkOf);
    void work();
    std::list<TJob>::iterator find(TTicket ticket);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::list<TJob> jobs_;
    TTicket nextTicket_ = 1;
    bool stopping_ = false;
    bool workerRefused_ = false; // the system would not start the worker: nothing is read ahead
    std::thread worker_;
};

} // namespace voluscope
