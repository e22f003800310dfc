// Small file helpers shared by the configuration tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace voluscope::testing {

inline void writeTextFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readTextFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline bool fileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

// A configuration file holding `children` under the root element.
inline std::string configDocument(const std::string& children) {
    return "<?xml version=\"1.0\"?>\n<VoluscopeConfig>" + children + "</VoluscopeConfig>\n";
}

} // namespace voluscope::testing
