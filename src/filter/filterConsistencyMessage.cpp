// Text of the "Filter Consistency Check" message.
#include "filter/filterConsistencyMessage.h"

namespace voluscope {

std::string filterConsistencyMessage(const std::vector<std::string>& errors) {
    std::string text = "Filter contains errors:\n";
    for (const std::string& error : errors) {
        text += "  ";
        text += error;
        text += '\n';
    }
    text += "Please check and resubmit.";
    return text;
}

} // namespace voluscope
