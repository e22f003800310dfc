// The message box a view shows when it refuses a filter with compile errors.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace voluscope {

inline constexpr std::string_view kFilterConsistencyCaption = "Filter Consistency Check";

// The message text for `errors` (TFilterEngine::getErrors): a header line, each error on a
// line of its own indented by two spaces, and the request to resubmit.
std::string filterConsistencyMessage(const std::vector<std::string>& errors);

} // namespace voluscope
