// Opening a change watcher: fanotify where it can be used, inotify otherwise; and the
// path helpers both back ends share.
#include "platform/changeWatcher.h"

#include "platform/fanotifyWatcher.h"
#include "platform/inotifyWatcher.h"

#include <iterator>
#include <set>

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

std::optional<TWaitResult> finishBatch(std::vector<TChangeRecord>& batch, bool overflow, bool rootGone,
                                       std::vector<std::string>& recent) {
    if (rootGone || overflow) {
        batch.clear();
        recent.clear(); // a rescan reads everything afresh
        return rootGone ? TWaitResult::rootGone : TWaitResult::overflow;
    }
    if (batch.empty()) {
        return std::nullopt;
    }
    refreshRenamesOverRecentChanges(batch, recent);
    return TWaitResult::changes;
}

void refreshRenamesOverRecentChanges(std::vector<TChangeRecord>& batch, std::vector<std::string>& recent) {
    // Sorted, so that "anything at or below p" is two look-ups: p itself, and the first
    // path from p + "/" on ("p-x" sorts between "p" and "p/").
    std::set<std::string, std::less<>> touched(std::make_move_iterator(recent.begin()),
                                               std::make_move_iterator(recent.end()));
    auto touchedAtOrBelow = [&](const std::string& path) {
        if (touched.count(path) != 0) {
            return true;
        }
        const std::string below = path + "/";
        const auto next = touched.lower_bound(below);
        return next != touched.end() && next->compare(0, below.size(), below) == 0;
    };
    std::vector<std::string> mine;
    std::vector<TChangeRecord> result;
    result.reserve(batch.size());
    for (size_t i = 0; i < batch.size(); ++i) {
        TChangeRecord& record = batch[i];
        if (record.action == CHANGE_RENAMED_OLD_NAME && i + 1 < batch.size() &&
            batch[i + 1].action == CHANGE_RENAMED_NEW_NAME) {
            TChangeRecord& renamed = batch[++i];
            if (touchedAtOrBelow(record.path)) {
                result.push_back({CHANGE_REMOVED, std::move(record.path)});
                result.push_back({CHANGE_REMOVED, renamed.path});
                result.push_back({CHANGE_ADDED, renamed.path});
                // The new name is read afresh when applied: a rename of it right after
                // must read it afresh too.
                touched.insert(renamed.path);
                mine.push_back(std::move(renamed.path));
            } else {
                result.push_back(std::move(record));
                result.push_back(renamed);
            }
            continue;
        }
        if (record.action == CHANGE_ADDED || record.action == CHANGE_MODIFIED) {
            touched.insert(record.path);
            mine.push_back(record.path);
        }
        result.push_back(std::move(record));
    }
    batch = std::move(result);
    recent = std::move(mine);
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

void TChangeBatchWriter::append(TChangeAction action, std::string path) {
    if (action == CHANGE_MODIFIED) {
        if (!modified_.insert(path).second) {
            return;
        }
    } else {
        modified_.erase(path);
    }
    batch_.push_back({action, std::move(path)});
}

} // namespace voluscope::platform
