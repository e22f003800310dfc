// An output file that takes the place of its target only once it is complete: the bytes go
// to a new file in the target's folder, which is flushed and renamed over the target at the
// end. Until then, and whenever the writer fails or is killed, the old file stays as it was.
#pragma once

#include "platform/uniqueFd.h"

#include <string>

namespace voluscope::platform {

class TReplacingFile {
public:
    TReplacingFile() = default;
    // An output that was not committed is discarded: the target stays as it was.
    ~TReplacingFile();
    TReplacingFile(TReplacingFile&& other) noexcept;
    TReplacingFile& operator=(TReplacingFile&& other) noexcept;
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    // Prepares the output `path` for writing; 0 on success, else the errno code (a folder
    // is EISDIR, a missing folder ENOENT). "-" is standard output, and paths under /dev/ and
    // /proc/ (a terminal, /dev/null, /dev/stdout, a pipe) cannot be replaced: they are
    // written in place. A symbolic link is followed to the file it names, which is the one
    // replaced, so the link stays a link. Anything else gets a new file in the target's
    // folder: an unnamed one where the file system has them, so that a killed writer leaves
    // nothing behind, else a hidden named one.
    int open(const std::string& path);

    // The descriptor to write to; -1 before open and after commit or discard.
    int fd() const { return fd_.get(); }
    // True when the output is written straight to its target (standard output, a device).
    bool inPlace() const { return inPlace_; }

    // Flushes what was written to the disk: the step where a delayed write fails. The file
    // stays open and uncommitted. 0 or the errno code.
    int flush();

    // Flushes and puts the file in the target's place (a replaced file's permissions are
    // kept, a new one's follow the umask), then flushes the folder; the descriptor is closed
    // either way. 0 on success; else the errno code, and the target is as it was.
    int commit();

    // Drops what was written and closes the descriptor: the target stays as it was.
    void discard();

private:
    UniqueFd fd_;
    std::string target_;
    // Set only when the file system has no unnamed files: the named file to remove.
    std::string namedTemporary_;
    bool inPlace_ = false;
};

} // namespace voluscope::platform
