// The child side of a cleanup action: raw system calls only, no sanitizer instrumentation.
#include "windows/childExec.h"

#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace voluscope {

namespace {

void writeToError(const char* text, size_t length) {
    ::syscall(SYS_write, STDERR_FILENO, text, length);
}

// The compiler takes syscall() for a function that can return, so the loop keeps the promise of
// [[noreturn]].
[[noreturn]] void exitChild(int code) {
    for (;;) {
        ::syscall(SYS_exit_group, code);
    }
}

[[noreturn]] void execPlan(const TExecPlan* plan) {
    if (::syscall(SYS_chdir, plan->folder.c_str()) != 0) {
        static constexpr char message[] = "cannot enter the element's folder\n";
        writeToError(message, sizeof message - 1);
        exitChild(126);
    }
    ::syscall(SYS_execve, plan->program.c_str(), plan->argv.data(), environ);
    // Reached only when execve failed, since success replaces the process. `errno` is read before
    // the message is written, because that call can change it.
    const int code = errno == ENOENT ? 127 : 126;
    static constexpr char message[] = "cannot run the program\n";
    writeToError(message, sizeof message - 1);
    exitChild(code);
}

} // namespace

// The pointers lead into the strings of this very plan: call it again after changing `arguments`,
// and do not use the `argv` of a copied plan without doing so.
void pointArgv(TExecPlan& plan) {
    plan.argv.clear();
    for (std::string& argument : plan.arguments) {
        plan.argv.push_back(argument.data());
    }
    plan.argv.push_back(nullptr);
}

std::function<void()> childExecModifier(const TExecPlan* plan) {
    return [plan] { execPlan(plan); };
}

} // namespace voluscope
