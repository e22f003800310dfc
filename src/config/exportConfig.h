// The export configuration record and its XML form ("exportConfig" elements, inside the
// configuration file and as files of their own). Templates are stored in Base64.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace voluscope {

struct TExportConfig {
    bool builtin = false; // one of the three built-in configurations; never stored
    int32_t version = 0;  // 2 for every configuration made here; as read for loaded ones
    std::string description;
    std::string preferredFileName;
    std::string preferredFileExtension; // save-dialog filter, e.g. "Text file (*.txt)|*.txt"
    std::string headerFormat;
    std::string detailFormat;
    std::string footerFormat;
    std::string blockSorting;         // "none", "files" or "folders"
    std::string fineSorting;          // "none", "size" or "name"
    std::string fineSortingDirection; // "asc" or "desc"

    bool operator==(const TExportConfig&) const = default;
};

// Export configurations are shared: the list in TConfig and the built-in set may hold the
// same record, and a record lives as long as either still holds it. They are never
// changed once made, so a reader never sees one change under it.
using TExportConfigPtr = std::shared_ptr<const TExportConfig>;

// The format version this program writes.
inline constexpr int32_t currentExportConfigVersion = 2;

// Builds a configuration from an "exportConfig" element: the "version" attribute read like
// atoi (0 when missing), the nine children by exact name (a repeated child overwrites,
// unknown ones are skipped), templates decoded. A template that does not decode is empty.
// Version 1 templates get "<%size%>" and "<%sizebytes%>" renamed to their disk-size tags.
TExportConfig readExportConfig(const pugi::xml_node& element);

// Fills the empty `element` (named "exportConfig" by the caller): version "2" and the nine
// children in the stored order, templates encoded.
void writeExportConfig(const TExportConfig& config, pugi::xml_node element);

// A template in its stored form: Base64 of its bytes in lines of 72 characters joined by
// CR LF, plus one more CR LF when the length is not a multiple of 4. Empty stays empty.
std::string encodeTemplate(std::string_view text);
// The stored form back to the template; CR and LF are skipped, malformed text gives "".
std::string decodeTemplate(std::string_view stored);

// Orders `configs` by description with the stored list's bubble sort: adjacent entries
// swap when both descriptions are non-empty and the left is greater byte by byte
// ("Z" before "a"). An entry with an empty description never moves, so the entries on
// either side of it are sorted separately.
void sortExportConfigs(std::vector<TExportConfigPtr>& configs);

} // namespace voluscope
