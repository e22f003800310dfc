// The configuration file "VoluscopeConfig.xml": where it lives, loading it into a TConfig
// and writing a TConfig into it.
#pragma once

#include "config/config.h"
#include "config/configLocation.h"

#include <string>

namespace voluscope {

// Sets every field of `config` to its default, then reads the file at `path` when it exists.
// Unknown elements are skipped; a repeated one sets its field again; export configurations
// are sorted by description. Afterwards proportionsFactor follows proportions, the five
// default file classes are added when the file had no fileGroups element, and the ramps are
// rebuilt. A file that cannot be read or parsed, or a value that does not convert, is
// reported through the message service ("Error loading configuration:", caption "Error"):
// the values read before the fault stay, the rest keep their defaults, and
// config.unreadFilePath is set so that the next save keeps the file as a backup first.
// True when the file was missing or read completely.
bool loadConfigFile(TConfig& config, const std::string& path);

// The document saveConfigFile writes, as text: the XML declaration, the root element
// "VoluscopeConfig" and the settings in their fixed order, indented by two blanks.
std::string configFileText(const TConfig& config);

// Writes `config` to `path` atomically (see platform::replaceFileContents), after keeping
// the old file as a backup when config.unreadFilePath names `path` (then clears it), and
// rebuilds the ramps. A failure is reported through the message service ("Error saving
// configuration:", caption "Error") and returns false; the file and the settings are then
// unchanged.
bool saveConfigFile(TConfig& config, const std::string& path);

} // namespace voluscope
