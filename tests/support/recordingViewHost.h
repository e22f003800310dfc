// A view host for tests: records status texts, close requests and posted messages, and
// says whether the drawing area is hidden as the test sets it.
#pragma once

#include "view/viewHost.h"

#include <atomic>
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
    std::vector<std::string> statuses_;
    std::vector<std::string> messages_;
};

} // namespace voluscope::testing
