// Opening a change watcher: fanotify where it can be used, inotify otherwise; and the
// path helpers both back ends share.
#include "platform/changeWatcher.h"

#include "platform/fanotifyWatcher.h"
#include "platform/inotifyWatcher.h"

namespace voluscope::platform {

std::string_view watchMethodName(TWatchMethod method) {
    switch (method) {
    case TWatchMethod::inotify:
        return "inotify";
    case TWatchMethod::fanotify:
        return "fanotify";
    case TWatchMethod::automatic:
        break;
    }
    return "automatic";
}

std::unique_ptr<TChangeWatcher> openChangeWatcher(const std::string& root, TWatchMethod method, int& error) {
    error = 0;
    if (method != TWatchMethod::inotify) {
        auto watcher = std::make_unique<TFanotifyWatcher>();
        error = watcher->open(root);
        if (error == 0) {
            return watcher;
        }
        if (method == TWatchMethod::fanotify) {
            return nullptr;
        }
        // Without the privilege (EPERM), or on a kernel or file system that cannot report
        // file handles (EINVAL, ENODEV, EOPNOTSUPP, EXDEV...), inotify still works; a root
        // that does not exist fails there again with its own code.
    }
    auto watcher = std::make_unique<TInotifyWatcher>();
    error = watcher->open(root);
    if (error != 0) {
        return nullptr;
    }
    return watcher;
}

std::string joinChangePath(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (!folder.empty()) {
        path.push_back('/');
    }
    path.append(name);
    return path;
}

bool isSameOrBelowPath(std::string_view path, std::string_view prefix) {
    if (prefix.empty()) {
        return true;
    }
    return path.size() >= prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
           (path.size() == prefix.size() || path[prefix.size()] == '/');
}

} // namespace voluscope::platform
