// A view host for tests: records status texts, close requests and posted messages, says
// whether the drawing area is hidden as the test sets it, and lets a test wait for the
// view's workers through their end announcements.
#pragma once

#include "view/viewHost.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace voluscope::testing {

class RecordingViewHost : public TViewHost {
public:
    std::atomic<bool> hidden{false};
    std::atomic<int> closeRequests{0};
    std::atomic<int> flashes{0};
    std::atomic<int> paints{0};

    void setMasterStatus(const std::string& text, bool adsScan) override {
        const std::lock_guard guard(mutex_);
        statuses_.push_back(text + (adsScan ? " [ads]" : ""));
    }
    void requestClose() override { ++closeRequests; }
    void postMessage(const std::string& caption, const std::string& text) override {
        const std::lock_guard guard(mutex_);
        messages_.push_back(caption + ": " + text);
    }
    void viewActivated() override {}
    bool isDrawingAreaHidden() const override { return hidden; }
    void flashMainWindow() override { ++flashes; }
    void statusChanged() override {}
    void bufferPainted() override { ++paints; }
    void workEnded() override {
        {
            const std::lock_guard guard(mutex_);
            ++ends_;
        }
        changed_.notify_all();
    }

    // True once `done` holds, looking again whenever a worker ends; false when it still
    // does not after `timeout`.
    template <typename Done>
    bool waitUntil(Done done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::unique_lock lock(mutex_);
        while (true) {
            const uint64_t seen = ends_;
            lock.unlock();
            if (done()) {
                return true;
            }
            lock.lock();
            if (!changed_.wait_until(lock, deadline, [&] { return ends_ != seen; })) {
                lock.unlock();
                return done();
            }
        }
    }

    std::vector<std::string> statuses() const {
        const std::lock_guard guard(mutex_);
        return statuses_;
    }
    std::vector<std::string> messages() const {
        const std::lock_guard guard(mutex_);
        return messages_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t ends_ = 0;
    std::vector<std::string> statuses_;
    std::vector<std::string> messages_;
};

} // namespace voluscope::testing
