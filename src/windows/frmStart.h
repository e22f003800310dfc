// The start window: pick drives (the mounted file systems) or type, browse for or drop folder
// paths, and "Start" opens one view per choice through the main window.
#pragma once

#include "platform/driveList.h"
#include "view/startChoices.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace voluscope {

class TfrmStart final : public QWidget {
    Q_OBJECT
public:
    using TDriveSource = std::function<std::vector<platform::TDriveEntry>()>;

    // A hidden window over `mainWindow` (its owner through Qt's parent chain, and the window it
    // centres on when shown, and again whenever that one moves or resizes while it shows); starts go to
    // `host`, which must outlive it. `drives` lists the drives on every refresh (the machine's mounted file
    // systems unless a test gives others).
    TfrmStart(TStartWindowHost& host, QWidget* mainWindow, TDriveSource drives = platform::readDrives);

    // Rebuilds the drive list, reusing items by position so a selection survives while the
    // drives stay the same. Does nothing while the window is hidden.
    void refreshDrives();
    // Opens a view per selected drive (nothing when none is selected), after every one passed
    // validateFolderPath, the last selected first; then hides. A failure keeps the window as is.
    void startSelectedDrives();
    // Opens a view per ";" separated piece of the path field, after every piece passed
    // validateFolderPath, the last piece first; then hides. An empty field starts the drives.
    void startTypedPaths();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void choosePath();
    // Centres the window on the main window (its parent), frames included.
    void centreOnMainWindow();
    void openRequests(const std::vector<TViewRequest>& requests);

    TStartWindowHost& host_;
    const TDriveSource driveSource_;
    QListWidget* lstDrives_;
    QPushButton* btnPath_;
    QLineEdit* path_;
    QPushButton* btnOpen_;
    QTimer* drivesTimer_;
    QTimer* bringerTimer_;
    bool brought_ = false; // the bringer gave the focus once; it never runs again
};

} // namespace voluscope
