// The log: line format, level switches and the queue under several threads.
#include "util/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

using namespace voluscope;

namespace {

// Fills in the time of day alone and leaves the date zero, which is enough because a log line
// shows hours, minutes and seconds.
std::tm at(int hour, int minute, int second) {
    std::tm time{};
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

// Shared by the tests and the log: a test assigns it, and readSwitches returns a copy of its
// current state. No test changes it while logging threads run.
TLogSwitches currentSwitches;
TLogSwitches readSwitches() {
    return currentSwitches;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The switches are reset before the reader that returns them is installed, and lines left
        // from earlier are thrown away so that a test can count exactly.
        currentSwitches = {};
        setLogSwitchesReader(&readSwitches);
        takePendingLines();
    }
    void TearDown() override { setLogSwitchesReader(nullptr); }
};

} // namespace

TEST_F(LogTest, LineFormat) {
    // Level names are padded to five characters, so WARN is followed by two spaces. Error 0 adds
    // no suffix, an unknown level such as 7 puts no name in front, and an error number without a
    // known text shows just its code.
    EXPECT_EQ(formatLogLine(LOG_WARN, "Unable to examine /x", EACCES, at(14, 3, 7)),
              "WARN  14:03:07 - Unable to examine /x (Permission denied - code 13)");
    EXPECT_EQ(formatLogLine(LOG_ERROR, "e", 0, at(0, 0, 0)), "ERROR 00:00:00 - e");
    EXPECT_EQ(formatLogLine(LOG_DEBUG, "d", 0, at(9, 5, 1)), "DEBUG 09:05:01 - d");
    EXPECT_EQ(formatLogLine(LOG_FINE, "f", 0, at(23, 59, 59)), "FINE  23:59:59 - f");
    EXPECT_EQ(formatLogLine(7, "other", 0, at(1, 2, 3)), "01:02:03 - other");
    EXPECT_EQ(formatLogLine(LOG_ERROR, "x", 987654, at(1, 2, 3)), "ERROR 01:02:03 - x (code 987654)");
}

TEST_F(LogTest, SwitchesAreReadAtEveryCall) {
    // Only warnings have to be switched off; debug and fine are already off in the default
    // switches from SetUp.
    currentSwitches.logWarning = false;
    logEvent(LOG_WARN, "hidden warning", EACCES);
    logEvent(LOG_DEBUG, "hidden debug");
    logEvent(LOG_FINE, "hidden fine");
    logEvent(LOG_ERROR, "error always");
    currentSwitches = {true, true, true};
    logEvent(LOG_WARN, "warning");
    logEvent(LOG_DEBUG, "debug");
    logEvent(LOG_FINE, "fine");
    const auto lines = takePendingLines();
    // One error from the first round and three lines from the second.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("ERROR "), std::string::npos);
    EXPECT_NE(lines[0].find(" - error always"), std::string::npos);
    EXPECT_EQ(lines[1].rfind("WARN  ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("DEBUG ", 0), 0u);
    EXPECT_EQ(lines[3].rfind("FINE  ", 0), 0u);
    EXPECT_TRUE(takePendingLines().empty());
}

TEST_F(LogTest, LinesFromManyThreadsAreNeitherLostNorMixed) {
    constexpr int kThreads = 4;
    constexpr int kLines = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                logEvent(LOG_ERROR, "thread " + std::to_string(t) + " line " + std::to_string(i));
            }
        });
    }
    std::vector<std::string> lines;
    // Takes lines while the threads are still writing, so that reader and writers meet at the
    // queue; 4 * 2000 = 8000 lines end the loop.
    while (lines.size() < kThreads * kLines) {
        auto taken = takePendingLines();
        lines.insert(lines.end(), taken.begin(), taken.end());
        if (taken.empty()) {
            std::this_thread::yield();
        }
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Each thread's lines arrive in its own order.
    std::vector<int> next(kThreads, 0);
    for (const auto& line : lines) {
        // Level and time stand before this text, so parsing starts at the separator.
        const size_t at = line.find(" - thread ");
        ASSERT_NE(at, std::string::npos) << line;
        int thread = 0, index = 0;
        ASSERT_EQ(std::sscanf(line.c_str() + at, " - thread %d line %d", &thread, &index), 2) << line;
        // Each thread must count 0, 1, 2 and so on; a missing, doubled or swapped line breaks the
        // match.
        EXPECT_EQ(index, next[thread]++);
    }
}
