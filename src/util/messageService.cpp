// The message service in force, and the standard-error fallback.
#include "util/messageService.h"

#include <atomic>
#include <iostream>

namespace voluscope {

namespace {

// Messages go through one atomic pointer to the service in force; while it is null they reach a
// static fallback that prints and returns at once. The shorthands look the service up at each
// call, so a newly installed one gets the next message.
class StandardErrorMessages final : public TMessageService {
public:
    TMessageAnswer showMessage(const std::string& caption, const std::string& text, TMessageButtons buttons,
                               TMessageIcon) override {
        std::cerr << caption << ": " << text << std::endl;
        return buttons == TMessageButtons::ok ? TMessageAnswer::ok : TMessageAnswer::no;
    }
};

StandardErrorMessages standardErrorMessages;
std::atomic<TMessageService*> installed{nullptr};

} // namespace

TMessageService& messageService() {
    TMessageService* service = installed.load(std::memory_order_acquire);
    return service ? *service : standardErrorMessages;
}

TMessageService* setMessageService(TMessageService* service) {
    // Swaps and fetches the old pointer in one step; its release half pairs with the acquire load
    // in messageService, so a thread that sees the pointer sees the service's earlier set-up.
    return installed.exchange(service, std::memory_order_acq_rel);
}

void showMessageBox(const std::string& caption, const std::string& text, TMessageIcon icon) {
    messageService().showMessage(caption, text, TMessageButtons::ok, icon);
}

bool askYesNo(const std::string& caption, const std::string& text) {
    return messageService().showMessage(caption, text, TMessageButtons::yesNo, TMessageIcon::question) ==
           TMessageAnswer::yes;
}

} // namespace voluscope
