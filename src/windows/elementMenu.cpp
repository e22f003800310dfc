// The element menu's commands over the desktop's services: the default application, the
// file manager (org.freedesktop.FileManager1 over D-Bus, else the folder itself), the
// clipboard and the freedesktop trash (platform/trash).
#include "windows/elementMenu.h"

#include "platform/trash.h"
#include "util/messageService.h"
#include "view/shownElement.h"

#include <QAction>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QUrl>

namespace voluscope {

namespace {

// Fills a popup menu with commands for one path and runs the one picked. Each entry carries a
// number as its data: showContextMenu reads it back and sends it either to the cleanup callback or
// to runElementCommand. The overload for a path acts on the path as it stands, while the one for a
// shown element first reaches the element again and then hands on to the path version or to the
// trash. Failures found here are reported in a message box and come back as false.
QString localPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Blocks for up to three seconds. An error reply, a timeout or a missing file manager service all
// lead to the fallback, which opens the parent folder without pointing out the entry.
bool showInFileManager(const QString& path) {
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", "ShowItems");
    // ShowItems takes a list of URIs and then a startup id, so the argument types and their order
    // must stay as they are.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace

bool runElementCommand(TElementCommand command, const std::string& path) {
    const QString file = localPath(path);
    switch (command) {
    case TElementCommand::open:
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file))) {
            showMessageBox("Error", "Unable to open " + path, TMessageIcon::error);
            return false;
        }
        return true;
    case TElementCommand::openContainingFolder:
        if (!showInFileManager(file)) {
            showMessageBox("Error", "Unable to show " + path + " in its folder", TMessageIcon::error);
            return false;
        }
        return true;
    case TElementCommand::copyPath:
        QGuiApplication::clipboard()->setText(file);
        return true;
    case TElementCommand::moveToTrash:
        // The question belongs to this overload only when it is called directly; the element
        // overload asks for itself and calls platform::moveToTrash without coming through here.
        if (!askYesNo("Move to Trash", "Move " + path + " to the trash?")) {
            return false;
        }
        // Our own trash rather than Qt's: Qt falls back to the current folder when the data
        // folder is missing, and reports success.
        if (const platform::TTrashResult trashed = platform::moveToTrash(path); !trashed.moved) {
            showMessageBox("Error", "Unable to move " + path + " to the trash: " + trashed.error,
                           TMessageIcon::error);
            return false;
        }
        return true;
    }
    // Reached only by a value outside the enumeration, which the cast from a menu entry's data
    // could produce.
    return false;
}

bool runElementCommand(TElementCommand command, const TShownElement& element) {
    // Copying the path touches nothing on disk, so it works even when the element has gone.
    if (command == TElementCommand::copyPath) {
        return runElementCommand(command, element.path);
    }
    // Asked before the element is reached again, so that the time the user takes to answer does
    // not lie between the check and the move.
    if (command == TElementCommand::moveToTrash &&
        !askYesNo("Move to Trash", "Move " + element.path + " to the trash?")) {
        return false;
    }
    // What the path leads to now: it may have been swapped (for a link to somewhere
    // outside the root, say) while the menu or the question was open.
    std::string refusal;
    // The descriptor is held until the function returns, because moveToTrash below borrows it
    // through get().
    const platform::UniqueFd folder = reachShownElement(element, refusal);
    if (!folder.valid()) {
        showMessageBox("Error", refusal, TMessageIcon::error);
        return false;
    }
    // Only the two opening commands get here, so the path overload never asks the trash question a
    // second time.
    if (command != TElementCommand::moveToTrash) {
        return runElementCommand(command, element.path);
    }
    if (const platform::TTrashResult trashed = platform::moveToTrash(element.path, folder.get());
        !trashed.moved) {
        showMessageBox("Error", "Unable to move " + element.path + " to the trash: " + trashed.error,
                       TMessageIcon::error);
        return false;
    }
    return true;
}

void fillElementMenu(QMenu& menu, const std::string& path, bool mayTrash) {
    const auto add = [&](const QString& caption, TElementCommand command) {
        QAction* action = menu.addAction(caption);
        // showContextMenu casts this number back to a command. The enumerators run from 0 to 3 and
        // must stay below kCleanupEntryBase.
        action->setData(static_cast<int>(command));
    };
    add("Open", TElementCommand::open);
    add("Open containing folder", TElementCommand::openContainingFolder);
    add("Copy path", TElementCommand::copyPath);
    if (mayTrash) {
        menu.addSeparator();
        add("Move to Trash", TElementCommand::moveToTrash);
    }
    menu.setToolTip(localPath(path));
}

void addCleanupEntries(QMenu& menu, const std::vector<TCleanupAction>& actions) {
    if (actions.empty()) {
        return;
    }
    menu.addSeparator();
    for (size_t i = 0; i < actions.size(); ++i) {
        // A single & in a menu text marks the next letter as its mnemonic and is not shown;
        // doubled, "Zip & move" appears as written.
        QAction* entry = menu.addAction(QString::fromUtf8(actions[i].title).replace('&', "&&"));
        entry->setData(kCleanupEntryBase + static_cast<int>(i));
        entry->setShortcut(
            QKeySequence::fromString(QString::fromUtf8(actions[i].shortcut), QKeySequence::PortableText));
        entry->setShortcutVisibleInContextMenu(true);
    }
}

bool showContextMenu(QWidget* owner, const std::string& path, bool mayTrash, const QPoint& screenPoint,
                     const TShownElement* element, const TCleanupMenu* cleanup) {
    QMenu menu(owner);
    menu.setObjectName("elementMenu");
    fillElementMenu(menu, path, mayTrash);
    if (cleanup) {
        addCleanupEntries(menu, cleanup->actions);
    }
    // Runs its own event loop until the menu closes, and gives null when the user dismisses it.
    const QAction* chosen = menu.exec(screenPoint);
    if (!chosen) {
        return false;
    }
    // Data 1002 gives entry 2, the third cleanup action. The built-in commands give -1000 to -997,
    // fail the range test and go on to the cast below.
    if (const int entry = chosen->data().toInt() - kCleanupEntryBase;
        cleanup && entry >= 0 && entry < static_cast<int>(cleanup->actions.size())) {
        return cleanup->run(cleanup->actions[static_cast<size_t>(entry)]);
    }
    const auto command = static_cast<TElementCommand>(chosen->data().toInt());
    return element ? runElementCommand(command, *element) : runElementCommand(command, path);
}

} // namespace voluscope
