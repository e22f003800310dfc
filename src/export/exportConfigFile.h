// Single export configurations as files of their own (the export dialog's import and
// export): an XML document whose root element is one "exportConfig".
#pragma once

#include "config/exportConfig.h"

#include <optional>
#include <string>

namespace voluscope {

struct TExportConfigImport {
    enum class TStatus {
        imported, // `config` holds the configuration read
        notFound, // the document's root element is not "exportConfig"
        failed,   // the file could not be read or parsed; `error` says why
    };
    TStatus status = TStatus::failed;
    TExportConfig config;
    std::string error;
};

// Reads the configuration stored in the file at `path` with readExportConfig. Asks nothing
// and changes no list; the caller runs the version check and addExportConfig.
TExportConfigImport importExportConfigFile(const std::string& path);

// Writes `config` as the root element of a new document to `path`, indented like the
// configuration file, replacing an existing file atomically. Nothing on success, else
// the failure's message.
std::optional<std::string> exportExportConfigFile(const TExportConfig& config, const std::string& path);

} // namespace voluscope
