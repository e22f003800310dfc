// The program's version as the about box and the main window's caption show it.
#pragma once

#include <string>
#include <string_view>

namespace voluscope {

// Four decimal numbers joined with ".", from the build's version text: missing parts are 0
// ("1.2" gives 1.2.0.0), parts beyond the fourth are dropped, and a text that is not dotted
// numbers (each below 65536) gives 0.0.0.0.
std::string versionText(std::string_view buildVersion);

} // namespace voluscope
