// The quick-help texts of the Help menu, lines joined with CR LF (the last line has none).
#pragma once

#include <string>

namespace voluscope {

inline constexpr const char* kFilteringHelpCaption = "Filtering help";
inline constexpr const char* kTaggingHelpCaption = "File/Folder tagging help";

std::string filteringHelpText();
std::string taggingHelpText();

} // namespace voluscope
