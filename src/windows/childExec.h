// What a cleanup action's child process runs between fork and exec: it enters the element's
// folder and executes the program with the exact bytes of its arguments (QProcess takes
// them as QString, which cannot hold a name that is not UTF-8).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace voluscope {

// Prepared before the child starts; the child only reads it.
struct TExecPlan {
    std::string program;                // full path
    std::vector<std::string> arguments; // argv, argv[0] included
    std::vector<char*> argv;            // pointers into `arguments`, ended by null
    std::string folder;                 // the working folder
};

// Fills plan.argv from plan.arguments.
void pointArgv(TExecPlan& plan);

// The QProcess child modifier that runs `plan`, which must stay alive until the process has
// started. It never returns: it executes the program, or writes why it could not to
// standard error and exits with 126 (cannot enter the folder or run the program) or 127
// (no such program), as a shell does. Qt may start the child with vfork semantics, sharing
// the parent's memory until exec: the child therefore makes raw system calls only, and this
// file is compiled without sanitizer instrumentation (see CMakeLists.txt).
std::function<void()> childExecModifier(const TExecPlan* plan);

} // namespace voluscope
