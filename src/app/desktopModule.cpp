// Finding and loading the desktop module.
#include "app/desktopModule.h"

#include "app/headlessRun.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#ifndef VOLUSCOPE_MODULE_DIR_FROM_BINARY
#define VOLUSCOPE_MODULE_DIR_FROM_BINARY "../lib/voluscope"
#endif

namespace voluscope {

namespace {

std::string executableFolder() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size()) {
        return {};
    }
    path.resize(static_cast<size_t>(length));
    return path.substr(0, path.find_last_of('/') + 1);
}

} // namespace

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return true;
        }
    }
    return false;
}

int runDesktopModule(const TCommandLine& commandLine, int& argc, char** argv) {
    // Beside the program in a build folder; in its own library folder once installed. Only
    // these two places are tried: no search path can slip another module in.
    const std::string folder = executableFolder();
    if (folder.empty()) {
        std::cerr << "voluscope: cannot load the desktop part (" << kDesktopModuleName
                  << "): the program's own folder is unknown" << std::endl;
        return kExitBadInput;
    }
    const std::vector<std::string> candidates = {
        folder + kDesktopModuleName,
        folder + VOLUSCOPE_MODULE_DIR_FROM_BINARY + "/" + kDesktopModuleName,
    };
    std::string failure = "not found next to the program";
    for (const std::string& candidate : candidates) {
        if (::access(candidate.c_str(), F_OK) != 0) {
            continue;
        }
        // The module uses the program's own copy of the core: its symbols resolve against
        // the executable, which exports them.
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!module) {
            failure = ::dlerror();
            break;
        }
        const auto entry = reinterpret_cast<TDesktopMain>(::dlsym(module, kDesktopMainSymbol));
        if (!entry) {
            failure = candidate + " has no entry point";
            break;
        }
        return entry(commandLine, argc, argv); // never unloaded: Qt keeps state until exit
    }
    std::cerr << "voluscope: cannot load the desktop part (" << kDesktopModuleName << "): " << failure
              << std::endl;
    return kExitBadInput;
}

} // namespace voluscope
