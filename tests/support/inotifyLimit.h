// Running a piece of a test where the inotify table is nearly full: a child process in a
// user namespace of its own, whose limit of inotify watches is lowered for that namespace
// only (the system's limit and other processes are untouched).
#pragma once

#include <functional>
#include <string>

namespace voluscope::testing {

struct ChildOutcome {
    // Why the child could not be set up (no user namespaces, say); empty when it ran.
    std::string skipped;
    // What `body` returned (empty when every check held), or how the child ended badly.
    std::string failures;
};

// Forks; the child enters a new user namespace (mapping root to root), allows `watches`
// inotify watches there, runs `body` and hands back its text. `body` must not use
// GoogleTest assertions (they would fail in the child only): it returns what failed.
ChildOutcome runWithInotifyLimit(int watches, const std::function<std::string()>& body);

} // namespace voluscope::testing
