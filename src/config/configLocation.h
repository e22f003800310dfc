// Where the configuration file "VoluscopeConfig.xml" lives.
#pragma once

#include <string>

namespace voluscope {

inline constexpr const char* configFileName = "VoluscopeConfig.xml";

// Where the configuration file lives: `exeFolder`/VoluscopeConfig.xml when that file exists
// (a portable install); otherwise VoluscopeConfig.xml in `xdgConfigHome`/voluscope when
// that is an absolute path, else in `home`/.config/voluscope.
std::string chooseConfigFilePath(const std::string& exeFolder, const std::string& xdgConfigHome,
                                 const std::string& home);

// chooseConfigFilePath for this process: the folder of /proc/self/exe, $XDG_CONFIG_HOME and
// $HOME (or the password database's home folder).
std::string defaultConfigFilePath();

} // namespace voluscope
