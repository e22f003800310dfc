// A view host for benchmarks: shows nothing, counts as hidden (unless made as shown, for a
// benchmark of painting), and lets the benchmark wait for the view's workers through their
// end announcements instead of polling.
#pragma once

#include "view/viewHost.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace voluscope::bench {

class QuietHost final : public TViewHost {
public:
    // A host whose drawing area counts as seen: the view paints at its repaint ticks.
    explicit QuietHost(bool drawingAreaShown = false) : drawingAreaShown_(drawingAreaShown) {}
    void setMasterStatus(const std::string&, bool) override {}
    void requestClose() override {}
    void postMessage(const std::string&, const std::string&) override {}
    bool isDrawingAreaHidden() const override { return !drawingAreaShown_; }
    void flashMainWindow() override {}
    void viewActivated() override {}
    void statusChanged() override {}
    void bufferPainted() override {}
    void workEnded() override {
        {
            const std::lock_guard lock(mutex_);
            ++ends_;
        }
        changed_.notify_all();
    }

    // Returns once `done` holds; looks again whenever a worker ends (and every second).
    template <typename Done>
    void waitUntil(Done done) {
        std::unique_lock lock(mutex_);
        while (true) {
            const uint64_t seen = ends_;
            lock.unlock();
            if (done()) {
                return;
            }
            lock.lock();
            changed_.wait_for(lock, std::chrono::seconds(1), [&] { return ends_ != seen; });
        }
    }

private:
    const bool drawingAreaShown_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t ends_ = 0;
};

} // namespace voluscope::bench
