// Directory listings and their prefetching.
#include "model/folderListing.h"

#include "platform/directoryReader.h"

namespace voluscope {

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
    fd_ = reader_->fd();
    readChunk(chunks_[current_]);
    return 0;
}

bool TFolderListing::readMore() {
    if (aheadRead_) {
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

void TFolderListing::readAhead() {
    if (reader_ && !aheadRead_) {
        readChunk(chunks_[1 - current_]);
        aheadRead_ = true;
    }
}

void TFolderListing::readChunk(TChunk& chunk) {
    chunk.names.clear();
    chunk.entries.clear();
    platform::TFindData entry;
    std::vector<uint32_t> nameOffsets;
    bool more = false;
    while (chunk.entries.size() < kChunkEntries) {
        if (!reader_->next(entry)) {
            break;
        }
        nameOffsets.push_back(static_cast<uint32_t>(chunk.names.size()));
        chunk.names.append(entry.name);
        chunk.names.push_back('\0');
        chunk.entries.push_back(entry);
        more = chunk.entries.size() == kChunkEntries;
    }
    // The name views pointed into the reader's buffer; point them into our copy.
    for (size_t i = 0; i < chunk.entries.size(); ++i) {
        chunk.entries[i].name =
            std::string_view(chunk.names.data() + nameOffsets[i], chunk.entries[i].name.size());
    }
    if (!more) {
        // Read to the end: keep the directory open, free the enumeration's buffer.
        directory_ = reader_->detachDescriptor();
        reader_.reset();
    }
}

TListingPrefetcher::~TListingPrefetcher() {
    {
        const std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

std::list<TListingPrefetcher::TJob>::iterator TListingPrefetcher::find(TTicket ticket) {
    for (auto job = jobs_.begin(); job != jobs_.end(); ++job) {
        if (job->ticket == ticket) {
            return job;
        }
    }
    return jobs_.end();
}

TListingPrefetcher::TTicket TListingPrefetcher::request(int parentFd, std::string name) {
    TTicket ticket = 0;
    {
        const std::lock_guard guard(mutex_);
        ticket = nextTicket_++;
        jobs_.push_back({ticket, parentFd, std::move(name), nullptr, TState::queued, nullptr, 0});
        if (!worker_.joinable()) {
            worker_ = std::thread([this] { work(); });
        }
    }
    changed_.notify_all();
    return ticket;
}

TListingPrefetcher::TTicket TListingPrefetcher::requestChunk(TFolderListing& listing) {
    TTicket ticket = 0;
    {
        const std::lock_guard guard(mutex_);
        ticket = nextTicket_++;
        jobs_.push_back({ticket, -1, {}, &listing, TState::queued, nullptr, 0});
        if (!worker_.joinable()) {
            worker_ = std::thread([this] { work(); });
        }
    }
    changed_.notify_all();
    return ticket;
}

std::unique_ptr<TFolderListing> TListingPrefetcher::take(TTicket ticket, int& error) {
    std::unique_lock lock(mutex_);
    auto job = find(ticket);
    if (job == jobs_.end()) {
        error = 0;
        return nullptr;
    }
    if (job->state == TState::queued) {
        // Not started: reading it here is quicker than waiting for the worker to reach it.
        const int parentFd = job->parentFd;
        const std::string name = std::move(job->name);
        jobs_.erase(job);
        lock.unlock();
        auto listing = std::make_unique<TFolderListing>();
        error = listing->read(parentFd, name, {});
        return listing;
    }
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
    changed_.wait(lock, [&] { return job->state != TState::reading; });
    jobs_.erase(job);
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
        // next, so the two work from opposite ends instead of one waiting for the other.
        TJob* next = nullptr;
        for (auto job = jobs_.rbegin(); job != jobs_.rend(); ++job) {
            if (job->state == TState::queued) {
                next = &*job;
                break;
            }
        }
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
        lock.unlock();
        auto listing = std::make_unique<TFolderListing>();
        const int error = listing->read(parentFd, name, {});
        lock.lock();
        next->listing = std::move(listing);
        next->error = error;
        next->state = TState::done;
        changed_.notify_all();
    }
}

} // namespace voluscope
