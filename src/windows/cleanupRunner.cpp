// Cleanup actions as QProcess children. QProcess takes its program, arguments and folder
// as QString, which cannot hold a name that is not UTF-8; the child therefore enters the
// folder and starts the program itself, from the exact bytes, between fork and exec
// (windows/childExec).
#include "windows/cleanupRunner.h"

#include "util/log.h"
#include "util/messageService.h"
#include "view/shownElement.h"
#include "windows/childExec.h"

#include <QFile>
#include <QProcess>
#include <QWidget>

#include <memory>

namespace voluscope {

namespace {

// Log lines of an action's output: no level prefix, always written.
constexpr int kOutputLevel = 0;

// One running action: its title and the part of a line each stream has not ended yet.
struct TRunState {
    std::string title;
    std::string output;
    std::string errors;
    TCleanupRunner::TFinished finished;
    std::shared_ptr<const TExecPlan> plan; // what the child process modifier points at
};

// Logs every whole line of `pending` with the title, keeping an unfinished last line
// (or, with `flush`, logging it too).
void logLines(const std::string& title, std::string& pending, bool flush) {
    size_t start = 0;
    for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
        std::string_view line(pending.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        logEvent(kOutputLevel, title + ": " + std::string(line));
        start = end + 1;
    }
    pending.erase(0, start);
    if (flush && !pending.empty()) {
        logEvent(kOutputLevel, title + ": " + pending);
        pending.clear();
    }
}

QString decoded(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

} // namespace

TCleanupRunner::TCleanupRunner(QObject* parent) : QObject(parent) {
    setObjectName("cleanupRunner");
}

TCleanupRunner::~TCleanupRunner() {
    for (QProcess* process : findChildren<QProcess*>()) {
        process->disconnect(); // no message and no callback while everything goes
        process->kill();
        process->waitForFinished(1000);
    }
}

TCleanupRunner& TCleanupRunner::of(QWidget* mainWindow) {
    if (auto* runner = mainWindow->findChild<TCleanupRunner*>("cleanupRunner", Qt::FindDirectChildrenOnly)) {
        return *runner;
    }
    return *new TCleanupRunner(mainWindow); // the window owns it
}

int TCleanupRunner::runningCount() const {
    int count = 0;
    for (const QProcess* process : findChildren<QProcess*>()) {
        count += process->state() != QProcess::NotRunning ? 1 : 0;
    }
    return count;
}

bool TCleanupRunner::start(const TCleanupAction& action, const TActionElement& element, TFinished finished) {
    const TActionLaunch launch = buildActionLaunch(action, element, findProgram);
    if (!launch.error.empty()) {
        showMessageBox("Error", "\"" + action.title + "\" could not start: " + launch.error,
                       TMessageIcon::error);
        return false;
    }
    auto plan = std::make_shared<TExecPlan>();
    plan->program = launch.program;
    plan->arguments = launch.arguments;
    plan->folder = launch.workingFolder;
    pointArgv(*plan);

    auto* process = new QProcess(this);
    // Qt's own copy of the command, for its bookkeeping: the child runs the plan instead.
    process->setProgram(decoded(launch.program));
    QStringList arguments;
    for (size_t i = 1; i < launch.arguments.size(); ++i) {
        arguments << decoded(launch.arguments[i]);
    }
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setChildProcessModifier(childExecModifier(plan.get()));

    auto state = std::make_shared<TRunState>(TRunState{action.title, {}, {}, std::move(finished), plan});
    connect(process, &QProcess::readyReadStandardOutput, this, [process, state] {
        state->output += process->readAllStandardOutput().toStdString();
        logLines(state->title, state->output, false);
    });
    connect(process, &QProcess::readyReadStandardError, this, [process, state] {
        state->errors += process->readAllStandardError().toStdString();
        logLines(state->title, state->errors, false);
    });
    const auto end = [process, state](bool succeeded) {
        process->disconnect();
        process->deleteLater();
        if (state->finished) {
            state->finished(succeeded);
        }
    };
    connect(
        process, &QProcess::finished, this, [process, state, end](int exitCode, QProcess::ExitStatus status) {
            state->output += process->readAllStandardOutput().toStdString();
            state->errors += process->readAllStandardError().toStdString();
            logLines(state->title, state->output, true);
            logLines(state->title, state->errors, true);
            const std::string quoted = "\"" + state->title + "\"";
            if (status == QProcess::CrashExit) {
                showMessageBox("Error", quoted + " was ended by signal " + std::to_string(exitCode) + ".",
                               TMessageIcon::error);
            } else if (exitCode != 0) {
                showMessageBox("Error", quoted + " failed with exit code " + std::to_string(exitCode) + ".",
                               TMessageIcon::error);
            }
            logEvent(LOG_DEBUG, quoted + " ended with exit code " + std::to_string(exitCode));
            end(status == QProcess::NormalExit && exitCode == 0);
        });
    connect(process, &QProcess::errorOccurred, this, [process, state, end](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) {
            return; // a crash also finishes, and is reported there
        }
        showMessageBox("Error",
                       "\"" + state->title + "\" could not start: " + process->errorString().toStdString(),
                       TMessageIcon::error);
        end(false);
    });
    logEvent(LOG_DEBUG, "Running \"" + action.title + "\" on " + element.path);
    process->start();
    return true;
}

bool runCleanupAction(TCleanupRunner& runner, const TCleanupAction& action, const TShownElement& element,
                      const std::string& sizeText, TCleanupRunner::TFinished finished) {
    const TActionElement target = actionElementAt(element.path, element.folder);
    if (action.asksFirst() && !askYesNo(action.title, cleanupQuestion(action, target, sizeText))) {
        return false;
    }
    // What the path leads to now: it may have been replaced (by a link to somewhere outside
    // the root, say) while the menu or the question was open. The root itself is the path
    // the user opened.
    if (!element.location.names.empty()) {
        std::string refusal;
        if (!reachShownElement(element, refusal).valid()) {
            showMessageBox("Error", refusal, TMessageIcon::error);
            return false;
        }
    }
    return runner.start(action, target, std::move(finished));
}

} // namespace voluscope
