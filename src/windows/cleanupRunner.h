// Runs cleanup actions as child processes of their own (QProcess), never waiting for
// them: each line they write to standard output or error goes to the log with the
// action's title, and a failure (the program cannot start, a non-zero exit, a signal) shows
// one message. User-interface thread only.
#pragma once

#include "config/cleanupAction.h"
#include "view/cleanupCommand.h"

#include <QObject>

#include <functional>
#include <string>

class QWidget;

namespace voluscope {

struct TShownElement;

class TCleanupRunner final : public QObject {
    Q_OBJECT
public:
    explicit TCleanupRunner(QObject* parent = nullptr);
    // Actions still running are ended (their callbacks are not called).
    ~TCleanupRunner() override;

    // The runner of the main window `mainWindow`, made on first use as its child, so that
    // actions outlive the view they were started from.
    static TCleanupRunner& of(QWidget* mainWindow);

    // Called once the action ended, with true when it exited with 0.
    using TFinished = std::function<void(bool succeeded)>;

    // Starts `action` on `element` (see buildActionLaunch). The arguments reach the program
    // byte for byte (names that are not UTF-8 included), in the element's folder, with
    // standard input empty. False when it cannot start (the message has been shown);
    // otherwise `finished` is called once it ended, also when the system could not start it.
    bool start(const TCleanupAction& action, const TActionElement& element, TFinished finished = {});

    // Actions started and not yet ended.
    int runningCount() const;

    // Where programs are looked up (tests put their own terminal first).
    TProgramFinder findProgram = findProgramInPath;
};

// The element menu's way to run an action on the element a view showed: asks first when
// the action says so (TCleanupAction::asksFirst, with cleanupQuestion), then reaches the
// element again from its root and refuses with a message when it was replaced meanwhile,
// then starts it on `runner`. True when it started.
bool runCleanupAction(TCleanupRunner& runner, const TCleanupAction& action, const TShownElement& element,
                      const std::string& sizeText, TCleanupRunner::TFinished finished = {});

} // namespace voluscope
