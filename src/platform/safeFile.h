// Whole-file reads and writes that never leave a half-written file behind: a write goes to
// a temporary file in the same folder, is flushed to disk and then renamed over the old one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace voluscope::platform {

// The text of a failed file operation: what was tried, the path and the system's reason,
// e.g. "Cannot create /x/y.tmp: Permission denied".
using TFileError = std::string;

// Reads the whole file at `path` into `bytes`. Nothing on success, else the error.
std::optional<TFileError> readWholeFile(const std::string& path, std::string& bytes);

// Replaces the file at `path` with `bytes` atomically: the missing parent folders are
// created, the bytes go to a temporary file beside it, which is synced and renamed over
// `path` (keeping the old file's permissions), and the folder is synced. On any failure the
// old file is untouched and the temporary file removed. Nothing on success, else the error.
std::optional<TFileError> replaceFileContents(const std::string& path, std::string_view bytes);

// Keeps the current file at `path` as `path`.bak, or .bak.1, .bak.2... when that exists,
// without touching `path` itself. `backupPath` receives the name used. A missing file needs
// no backup and succeeds with an empty name. Nothing on success, else the error.
std::optional<TFileError> keepBackupCopy(const std::string& path, std::string& backupPath);

} // namespace voluscope::platform
