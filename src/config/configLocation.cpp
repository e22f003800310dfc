// Where the configuration file lives: beside the program for a portable install, else in
// the user's configuration folder.
#include "config/configLocation.h"

#include <cstdlib>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace voluscope {

namespace {

// An unset or empty HOME falls through to the password entry of the real user id. If that gives no
// folder either, "." makes the resulting path relative to the working directory.
std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return ".";
}

std::string executableFolder() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminating zero and cuts a long path silently, so a result that fills the
    // buffer may be incomplete. The empty string returned then makes chooseConfigFilePath skip the
    // portable check.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) {
        return {};
    }
    const std::string path(buffer, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    // A slash at position 0 is kept: "/voluscope" gives "/", while "/opt/v/voluscope" gives
    // "/opt/v".
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::string chooseConfigFilePath(const std::string& exeFolder, const std::string& xdgConfigHome,
                                 const std::string& home) {
    if (!exeFolder.empty()) {
        std::string portable = exeFolder;
        if (portable.back() != '/') {
            portable += '/';
        }
        portable += configFileName;
        if (isRegularFile(portable)) {
            return portable;
        }
    }
    // A relative $XDG_CONFIG_HOME is ignored in favour of the home folder. The result either
    // starts with '/' or ends with "/.config", so it is never empty and back() below is valid.
    std::string folder =
        !xdgConfigHome.empty() && xdgConfigHome.front() == '/' ? xdgConfigHome : home + "/.config";
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder + "voluscope/" + configFileName;
}

std::string defaultConfigFilePath() {
    const char* xdgConfigHome = std::getenv("XDG_CONFIG_HOME");
    return chooseConfigFilePath(executableFolder(), xdgConfigHome ? xdgConfigHome : "", homeFolder());
}

} // namespace voluscope
