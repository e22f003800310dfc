// A message service for tests: records every message and answers questions from a queue.
#pragma once

#include "util/messageService.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace voluscope::testing {

struct RecordedMessage {
    std::string caption;
    std::string text;
    TMessageButtons buttons;
    TMessageIcon icon;
};

// Installed for its lifetime; the previous service comes back when it goes.
class RecordingMessages final : public TMessageService {
public:
    RecordingMessages() : previous_(setMessageService(this)) {}
    ~RecordingMessages() override { setMessageService(previous_); }

    // Answers for the next questions, in order; questions beyond them are answered No.
    void answerNext(TMessageAnswer answer) {
        const std::lock_guard lock(mutex_);
        answers_.push_back(answer);
    }

    std::vector<RecordedMessage> messages() const {
        const std::lock_guard lock(mutex_);
        return messages_;
    }

    TMessageAnswer showMessage(const std::string& caption, const std::string& text, TMessageButtons buttons,
                               TMessageIcon icon) override {
        const std::lock_guard lock(mutex_);
        messages_.push_back({caption, text, buttons, icon});
        if (buttons == TMessageButtons::ok) {
            return TMessageAnswer::ok;
        }
        if (answers_.empty()) {
            return TMessageAnswer::no;
        }
        const TMessageAnswer answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

private:
    TMessageService* previous_;
    mutable std::mutex mutex_;
    std::deque<TMessageAnswer> answers_;
    std::vector<RecordedMessage> messages_;
};

} // namespace voluscope::testing
