// Whole-file reads that only take regular files of a bounded size, and writes that never
// leave a half-written file behind: a write goes to a temporary file in the same folder, is
// flushed to disk and then renamed over the old one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace voluscope::platform {

// The text of a failed file operation: what was tried, the path and the system's reason,
// e.g. "Cannot create /x/y.tmp: Permission denied".
using TFileError = std::string;

// The largest file readWholeFile takes. Settings and export configurations are a few
// kilobytes; the bound keeps a mistaken path from filling memory.
inline constexpr size_t kMaxReadFileBytes = size_t{64} << 20;

// Reads the whole regular file at `path` into `bytes`. The file is opened without blocking
// and examined before anything is read, so a FIFO, a device (/dev/zero), a folder or a link
// to one of them is refused at once ("Cannot read <path>: not a regular file") instead of
// blocking or reading without end; so is a file above kMaxReadFileBytes, also one that grows
// past it while it is read ("... too large"). Nothing on success, else the error; `bytes`
// is then empty.
std::optional<TFileError> readWholeFile(const std::string& path, std::string& bytes);

// Replaces the file at `path` with `bytes` atomically (TReplacingFile): the missing parent
// folders are created, the bytes go to a new file beside it, which is synced and renamed
// over `path` (keeping the old file's permissions; a symbolic link stays a link and its
// target is replaced), and the folder is synced. On any failure, and when the writer is
// killed, the old file is untouched and no temporary file is left where the file system has
// unnamed files. Nothing on success, else the error.
std::optional<TFileError> replaceFileContents(const std::string& path, std::string_view bytes);

// Writes all of `bytes` to `fd`, retrying short writes and interrupted calls. 0 or the
// errno code.
int writeAll(int fd, std::string_view bytes);

// Keeps the current file at `path` as `path`.bak, or .bak.1, .bak.2... when that exists,
// without touching `path` itself. `backupPath` receives the name used. A missing file needs
// no backup and succeeds with an empty name. Nothing on success, else the error.
std::optional<TFileError> keepBackupCopy(const std::string& path, std::string& backupPath);

} // namespace voluscope::platform
