// Message boxes as a service: the core asks its questions and shows its errors through
// this interface; the windows show real dialogs, headless runs print to standard error,
// and tests record the messages and answer them without a modal loop.
#pragma once

#include <string>

namespace voluscope {

enum class TMessageButtons { ok, yesNo };
enum class TMessageIcon { none, information, warning, error, question };
enum class TMessageAnswer { ok, yes, no };

class TMessageService {
public:
    virtual ~TMessageService() = default;
    // Shows `text` under `caption` and returns the user's answer (ok for an OK box).
    virtual TMessageAnswer showMessage(const std::string& caption, const std::string& text,
                                       TMessageButtons buttons, TMessageIcon icon) = 0;
};

// The service in force. Without one installed, messages go to standard error and every
// question is answered No, so that nothing is replaced or deleted unasked.
TMessageService& messageService();

// Installs `service` (not owned; null restores the standard-error service). Returns the
// previous one so that a test can put it back.
TMessageService* setMessageService(TMessageService* service);

// Shorthands for the two kinds of box.
void showMessageBox(const std::string& caption, const std::string& text,
                    TMessageIcon icon = TMessageIcon::none);
bool askYesNo(const std::string& caption, const std::string& text);

} // namespace voluscope
