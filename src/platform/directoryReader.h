// Enumeration of one directory, entry by entry, the way FindFirstFile/FindNextFile
// report it: name, attributes, times and sizes, "." and ".." included. Works relative
// to an open directory descriptor, so names need not be valid UTF-8 and trees may be
// deeper than PATH_MAX; nothing is followed through symbolic links.
#pragma once

#include "platform/findData.h"
#include "platform/uniqueFd.h"

#include <memory>
#include <string>

namespace voluscope::platform {

class DirectoryReader {
public:
    DirectoryReader();
    ~DirectoryReader();
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    // Opens the directory at `path`. False on failure, with the errno code in error().
    // A symbolic link is not followed: opening one fails.
    bool open(const std::string& path);

    // Opens the directory `name` (one component, NUL-terminated) inside the directory
    // open in `parentFd`, without following a link.
    bool openAt(int parentFd, const char* name);

    // Reads the next entry into `out`. False at the end, or when reading failed (error()
    // then holds the code). Entries that vanish between listing and inspection are skipped.
    // out.name stays valid until the next call or close().
    bool next(TFindData& out);

    // The two steps of next(), for callers that inspect a batch of names on several threads:
    // the next name in the listing (NUL-terminated, valid until the next call or close())
    // and its directory-entry type (DT_*); false at the end or on failure (see error()).
    bool nextName(const char*& name, unsigned char& type);
    // Fills `out` (all but the name) for the entry `name` of the directory open in
    // `directoryFd`, on device `device` (see device()). False when it vanished meanwhile.
    // Any thread; needs no reader.
    static bool inspect(int directoryFd, uint64_t device, const char* name, unsigned char type,
                        TFindData& out);
    uint64_t device() const { return device_; }

    void close();
    // Ends the enumeration but keeps the directory open: the descriptor is handed to the
    // caller (to open entries relative to it) and the read buffer is freed.
    UniqueFd detachDescriptor();
    bool isOpen() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    int error() const { return error_; }

private:
    bool start(int fd);

    UniqueFd fd_;
    uint64_t device_ = ~uint64_t{0};
    std::unique_ptr<char[]> buffer_;
    long bufferUsed_ = 0;
    long bufferPos_ = 0;
    int error_ = 0;
};

} // namespace voluscope::platform
