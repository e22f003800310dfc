// The watch thread's tree changes. Every change runs under the write lock and is broadcast
// through the folder's proxy; folder scans run under the read lock only.
#include "cache/applyChange.h"

#include "model/fileNode.h"
#include "model/folderNode.h"
#include "model/nodeLocation.h"
#include "platform/changeWatcher.h"
#include "platform/fileAttributes.h"
#include "platform/fileInfo.h"
#include "platform/folderBeneath.h"
#include "util/treeLock.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

namespace voluscope {

namespace {

constexpr auto kScanWait = std::chrono::milliseconds(10);

// `path` split at its first "/": the first component and the rest (empty for the last).
std::pair<std::string_view, std::string_view> splitHead(std::string_view path) {
    const size_t separator = path.find('/');
    if (separator == std::string_view::npos) {
        return {path, {}};
    }
    return {path.substr(0, separator), path.substr(separator + 1)};
}

int32_t probeHint(const TFileSystemNode& folder) {
    return folder.getChildCount() / 2;
}

// Waits with the read lock released until no scan works in `folder` or below; false when
// the thread was asked to stop or the folder ended meanwhile.
bool waitUntilNotScanned(TFileSystemNode& folder, TScanControl& thread) {
    TNodeProxy& lock = *folder.getProxy();
    while (folder.isScanning() || folder.isSubtreeScanning()) {
        {
            const TReadReleaser released(lock);
            std::this_thread::sleep_for(kScanWait);
        }
        if (thread.isTerminated() || folder.isDestroyed()) {
            return false;
        }
    }
    return true;
}

// Removes `node` and its subtree; the other names of hard links it held are re-divided.
void removeNode(TFileSystemNode& node) {
    TNodeProxy& proxy = *node.getProxy();
    proxy.notifyRemoved(&node);
    TFileSystemNode::destroy(&node);
    settleHardLinks(proxy);
}

// Reads a renamed file again under its new name (a write to it may have been applied, or
// lost, while it had another name); the views hear of it only when its sizes changed.
// Write lock held.
void rereadRenamedFile(TNodeProxy& proxy, TFileNode& file) {
    TFileSystemNode* sized = file.entrySizedNode();
    const TFileModifiedAttributes before = sized->recordSizes();
    if (!file.refreshInfo(true) ||
        (sized->getSize() == before.oldSize && sized->getDiskSize() == before.oldDiskSize)) {
        return;
    }
    file.notifyEntryChanged(proxy, file.getInheritedTags(), sized, before);
    settleHardLinks(proxy);
}

// The change for an existing child `child` of `folder`; write lock held.
bool applyToChild(TFileSystemNode& folder, TFileSystemNode& child, std::string_view head,
                  std::string_view newHead, platform::TChangeAction action) {
    TNodeProxy& proxy = *folder.getProxy();
    switch (action) {
    case platform::CHANGE_REMOVED:
        removeNode(child);
        return true;
    case platform::CHANGE_MODIFIED: {
        if (!child.isFile()) {
            proxy.notifyModified(&child, child.getInheritedTags(), TFileModifiedAttributes{});
            return true;
        }
        auto& file = static_cast<TFileNode&>(child);
        TFileSystemNode* sized = file.entrySizedNode();
        const TFileModifiedAttributes before = sized->recordSizes();
        const bool refreshed = file.refreshInfo(true);
        file.notifyEntryChanged(proxy, file.getInheritedTags(), sized, before);
        settleHardLinks(proxy); // the name may hold another file now
        return refreshed;
    }
    case platform::CHANGE_RENAMED_OLD_NAME: {
        if (newHead.empty()) {
            removeNode(child); // the new name never came: the old one is gone
            return true;
        }
        // A rename onto an existing name replaces that entry.
        if (TFileSystemNode* replaced = folder.findChild(newHead, probeHint(folder));
            replaced && replaced != &child) {
            removeNode(*replaced);
        }
        TFileModifiedAttributes change;
        change.oldName = std::string(head);
        change.newName = std::string(newHead);
        child.setName(newHead);
        proxy.notifyModified(&child, child.getInheritedTags(), change);
        if (child.isFile()) {
            rereadRenamedFile(proxy, static_cast<TFileNode&>(child));
        }
        return true;
    }
    default:
        return true;
    }
}

// Whether a scan may have listed `folder` already and not yet ended it: the folder is being
// scanned, or its parent is (whose scan reads its subfolders' listings ahead).
bool mayBeListed(const TFileSystemNode& folder) {
    const TFileSystemNode* parent = folder.getParent();
    return folder.isScanning() || (parent && parent->isScanning());
}

// Creates the node of entry `name` of `folder` under the write lock (unless `onlyIfMissing`
// finds the name already there, as the same kind: a file where a folder was is replaced),
// then scans a new folder under the read lock when asked. A name that no longer exists is
// left alone. `rereadExisting` reads a file found already there again (the new name of a
// rename whose old name the tree did not hold).
void createEntry(TFileSystemNode& folder, TScanControl& thread, std::string_view name, bool scanNewFolder,
                 bool onlyIfMissing, bool rereadExisting = false) {
    TNodeProxy& proxy = *folder.getProxy();
    const TNodeHold folderHold(&folder);
    TFolderNode* newFolder = nullptr;
    uint8_t childTags = 0;
    {
        const TWriteGuard write(proxy);
        if (folder.isDestroyed()) {
            return;
        }
        // The folder is opened from the root one name at a time: a folder on the way
        // swapped for a link to somewhere outside the root fails to open here.
        const platform::UniqueFd opened = openLocatedFolder(locateNode(folder));
        platform::TFindData info;
        const int error =
            opened.valid() ? platform::queryFileInfoAt(opened.get(), std::string(name), info) : errno;
        const bool examined = error == 0;
        if (!opened.valid() || error == ENOENT || error == ENOTDIR) {
            // Gone again (renamed or removed) by the time the record is applied, or no
            // longer below the root: the records of what followed place it.
            return;
        }
        if (TFileSystemNode* existing = onlyIfMissing ? folder.findChild(name, probeHint(folder)) : nullptr) {
            const bool isFolderNow = examined && (info.attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                                     !(info.attributes & FILE_ATTRIBUTE_REPARSE_POINT);
            if (!examined || existing->isPseudo()) {
                return;
            }
            if (existing->isFolder() == isFolderNow) {
                if (rereadExisting && existing->isFile()) {
                    rereadRenamedFile(proxy, static_cast<TFileNode&>(*existing));
                }
                return;
            }
            removeNode(*existing); // a file stands where a folder was, or the other way round
        }
        if (examined && (info.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            return; // links and mount points are never entered, as in a scan
        }
        childTags = folder.getInheritedTags() | folder.getTags();
        // Marked seen while a scan may hold a listing of this folder made before the entry
        // appeared, so that its removal pass does not take the entry for vanished. Only
        // then: a mark that no removal pass clears would keep the entry through a later
        // rescan even after it vanished (its removal lost with the system's queue).
        const bool listedNow = mayBeListed(folder);
        if (examined && (info.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            newFolder = TFolderNode::create(&proxy, &folder, name);
            if (listedNow) {
                newFolder->markSeen();
            }
            proxy.notifyAdded(newFolder, childTags);
        } else {
            TFileNode* file = TFileNode::create(&proxy, &folder, name, TFileNode::Info{});
            file->refreshInfo(true);
            if (listedNow) {
                file->markSeen();
            }
            proxy.notifyAdded(file, childTags);
            settleHardLinks(proxy);
        }
    }
    if (newFolder && scanNewFolder) {
        const TNodeHold hold(newFolder);
        newFolder->scanFolder(thread, childTags);
    }
}

} // namespace

void addEntry(TFileSystemNode& folder, TScanControl& thread, std::string_view name, bool scanNewFolder) {
    createEntry(folder, thread, name, scanNewFolder, false);
}

bool applyChange(TFileSystemNode& folder, TScanControl& thread, std::string_view path,
                 std::string_view newPath, platform::TChangeAction action) {
    if (thread.isTerminated()) {
        return false;
    }
    const auto [head, rest] = splitHead(path);
    const auto [newHead, newRest] = splitHead(newPath);
    if (head.empty()) {
        return true; // an empty path names nothing below the folder
    }
    TNodeProxy& proxy = *folder.getProxy();
    // Taking the write lock lets other writers in first: the folder may end meanwhile, and
    // its memory must stay readable to tell.
    const TNodeHold folderHold(&folder);

    if (action == platform::CHANGE_RENAMED_OLD_NAME && !newPath.empty() &&
        (rest.empty() != newRest.empty() || (!rest.empty() && head != newHead))) {
        // The two names lie in different folders: the node leaves the old folder and the
        // new path is added, so that it never stays where it no longer is.
        const bool removed = applyChange(folder, thread, path, {}, platform::CHANGE_REMOVED);
        return applyChange(folder, thread, newPath, {}, platform::CHANGE_ADDED) && removed;
    }

    if (action == platform::CHANGE_ADDED && rest.empty()) {
        // Look-up and creation form one step under the write lock; a folder scan follows.
        createEntry(folder, thread, head, true, true);
        return true;
    }

    TFileSystemNode* child = folder.findChild(head, probeHint(folder));
    if (child && !rest.empty() && child->isContainer()) {
        return applyChange(*child, thread, rest, newRest, action);
    }
    if (child && rest.empty()) {
        if (!waitUntilNotScanned(folder, thread)) {
            return false;
        }
        const TWriteGuard write(proxy);
        if (folder.isDestroyed()) {
            return false;
        }
        // Others may have changed the folder before this thread could write: look again.
        child = folder.findChild(head, probeHint(folder));
        if (child) {
            return applyToChild(folder, *child, head, newHead, action);
        }
    }

    if (action == platform::CHANGE_REMOVED && rest.empty()) {
        return true; // nothing to remove
    }
    if (!rest.empty()) {
        // A folder on the way is missing from the tree (or a file stands where the folder
        // now is): it is added and scanned whole, which covers the change, when it exists
        // now as a folder; a name that is gone (or a folder named by a deleted one's
        // "(deleted)" path) gets no node.
        if (action != platform::CHANGE_REMOVED) {
            createEntry(folder, thread, head, true, true);
        }
        return true;
    }
    if (action == platform::CHANGE_RENAMED_OLD_NAME) {
        // The old name was never in the tree: what exists now is the new name.
        if (!newHead.empty()) {
            createEntry(folder, thread, newHead, true, true, true);
        }
        return true;
    }
    createEntry(folder, thread, head, false, true);
    return true;
}

} // namespace voluscope
