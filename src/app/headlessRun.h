// Headless runs: scan, filter, then export and/or render from the command line without
// opening a window. Uses the real data cache, scan thread, view core, filter pass, export
// run and renderer.
#pragma once

#include "app/commandLine.h"

namespace voluscope {

// Exit codes of a headless run.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // a scan failed or an output failed while being written
inline constexpr int kExitBadInput = 2; // bad input: nothing was scanned or written

// Runs the export and render requests of `commandLine`: loads the settings, then checks,
// scans, filters, exports and renders. When a picture is asked for, a GUI application (the
// offscreen platform is enough) must exist, since rendering and layout measure text; an
// export alone needs none. Messages go to
// standard error, one line each, with the texts of the command line escaped and shortened
// (a settings file that fails to load is one warning line, and the run goes on with what
// was read); scan progress too, when that is a terminal. Bad input (a path that is no
// folder, a faulty filter, an unknown or unreadable configuration, a bad size, outputs that
// would overwrite each other or cannot be written) ends with kExitBadInput before anything
// is scanned or written; a scan that failed (or a root that vanished) ends with
// kExitFailure and the reason. On success the process ends inside (exit code 0) once every
// output is complete and closed, without freeing the scanned trees one node at a time;
// otherwise the exit code is returned.
int runHeadless(const TCommandLine& commandLine);

} // namespace voluscope
