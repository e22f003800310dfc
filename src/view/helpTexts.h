// The quick-help texts of the Help menu, lines joined with CR LF (the last line has none).
#pragma once

#include <string>

namespace voluscope {

inline constexpr const char* kFilteringHelpCaption = "Filtering help";
inline constexpr const char* kTaggingHelpCaption = "File/Folder tagging help";
inline constexpr const char* kCommandLineHelpCaption = "Voluscope - Command line help";

std::string filteringHelpText();
std::string taggingHelpText();

// `text` with every tab replaced by the blanks up to the next multiple of `width` columns
// (counted in code points from the start of its line), so that it keeps its columns in a
// fixed-pitch font whatever tab width the widget uses.
std::string expandTabs(const std::string& text, int width = 8);

} // namespace voluscope
