// Helpers of the window tests: waiting while the event loop runs, and a main window on a
// real temporary tree with its own settings.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace voluscope::testing {

// Runs the event loop until `condition` holds; false when it still does not after `timeoutMs`.
inline bool processEventsUntil(const std::function<bool()>& condition, int timeoutMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace voluscope::testing
