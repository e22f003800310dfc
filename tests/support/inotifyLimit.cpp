// A child process with its own user namespace and a low limit of inotify watches.
#include "support/inotifyLimit.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace voluscope::testing {

namespace {

bool writeFile(const char* path, const std::string& text, std::string& why) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    const bool written =
        fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (!written) {
        why = std::string("cannot write ") + path + ": " + std::strerror(errno);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return written;
}

void sendAll(int fd, const std::string& text) {
    for (size_t sent = 0; sent < text.size();) {
        const ssize_t count = ::write(fd, text.data() + sent, text.size() - sent);
        if (count <= 0) {
            return;
        }
        sent += static_cast<size_t>(count);
    }
}

// The child's part: never returns.
[[noreturn]] void runChild(int out, int watches, const std::function<std::string()>& body) {
    std::string why;
    if (::unshare(CLONE_NEWUSER) != 0) {
        // EINVAL: the child runs threads already (ThreadSanitizer starts one in every child).
        const int error = errno;
        sendAll(out, std::string("S") +
                         "no user namespace of the test's own (unshare: " + std::strerror(error) +
                         (error == EINVAL ? ", the child has threads, as under ThreadSanitizer)" : ")"));
        ::_exit(0);
    }
    if (!writeFile("/proc/self/setgroups", "deny", why) || !writeFile("/proc/self/uid_map", "0 0 1", why) ||
        !writeFile("/proc/self/gid_map", "0 0 1", why) ||
        !writeFile("/proc/sys/user/max_inotify_watches", std::to_string(watches), why)) {
        sendAll(out, "S" + why);
        ::_exit(0);
    }
    std::string failures;
    try {
        failures = body();
    } catch (const std::exception& error) {
        failures = std::string("exception: ") + error.what();
    }
    sendAll(out, "R" + failures);
    ::_exit(0); // no destructors of the parent's objects, no second test report
}

} // namespace

ChildOutcome runWithInotifyLimit(int watches, const std::function<std::string()>& body) {
    ChildOutcome outcome;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        outcome.skipped = "no pipe";
        return outcome;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        outcome.skipped = "cannot fork";
        return outcome;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        runChild(pipeFds[1], watches, body);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR)) {
        if (count > 0) {
            report.append(buffer, static_cast<size_t>(count));
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (report.empty()) {
        outcome.failures = WIFSIGNALED(status)
                               ? "the child died of signal " + std::to_string(WTERMSIG(status))
                               : "the child ended without a report";
    } else if (report[0] == 'S') {
        outcome.skipped = report.substr(1);
    } else {
        outcome.failures = report.substr(1);
    }
    return outcome;
}

} // namespace voluscope::testing
