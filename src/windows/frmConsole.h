// The log console: an always-on-top tool window that moves the log's queued lines into a
// read-only text every 700 ms, keeps the last 2000, and pops up when lines arrive if the
// settings say so.
#pragma once

#include <QWidget>

class QAction;
class QPlainTextEdit;
class QTimer;

namespace voluscope {

inline constexpr int kConsoleMaxLines = 2000;

class TfrmConsole final : public QWidget {
    Q_OBJECT
public:
    // Hidden until shown or popped up; lives for the whole run.
    explicit TfrmConsole(QWidget* parent = nullptr);

    // Moves every queued log line into the text (the timer's job; tests call it directly).
    void updateTimerTimer();
    // Empties the text; lines still queued appear at the next tick.
    void actCutExecute();

    QPlainTextEdit* edtLog() const { return edtLog_; }
    QAction* actCut() const { return actCut_; }
    QTimer* updateTimer() const { return updateTimer_; }
    // Whether the console was shown in this run (so that its place is worth keeping).
    bool wasShown() const { return placed_; }

protected:
    // The first time: where it stood when the program last ended, else beside or below the
    // main window (its parent), on the same screen.
    void showEvent(QShowEvent* event) override;

private:
    bool placed_ = false; // afterwards the window stays where the user leaves it
    QPlainTextEdit* edtLog_;
    QAction* actCut_;
    QTimer* updateTimer_;
};

} // namespace voluscope
