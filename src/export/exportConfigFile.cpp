// Import and export of single export configuration files.
#include "export/exportConfigFile.h"

#include "platform/safeFile.h"
#include "util/xmlText.h"

#include <string_view>

namespace voluscope {

TExportConfigImport importExportConfigFile(const std::string& path) {
    // The status starts as `failed`, so the early returns for a read or parse fault only have to
    // fill in `error`.
    TExportConfigImport result;
    std::string bytes;
    if (auto error = platform::readWholeFile(path, bytes)) {
        result.error = std::move(*error);
        return result;
    }
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size());
    if (!parsed) {
        result.error = std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset);
        return result;
    }
    const pugi::xml_node root = document.document_element();
    // Well-formed XML with another root is not a fault: `error` stays empty and only the status
    // tells the caller.
    if (std::string_view(root.name()) != "exportConfig") {
        result.status = TExportConfigImport::TStatus::notFound;
        return result;
    }
    // Missing children leave their fields empty, so even a bare "exportConfig" element counts as
    // imported, with version 0.
    result.config = readExportConfig(root);
    result.status = TExportConfigImport::TStatus::imported;
    return result;
}

std::optional<std::string> exportExportConfigFile(const TExportConfig& config, const std::string& path) {
    pugi::xml_document document;
    // The new root element is empty, as writeExportConfig requires, and the whole text is built
    // before the target file is touched.
    writeExportConfig(config, document.append_child("exportConfig"));
    return platform::replaceFileContents(path, indentedXmlText(document));
}

} // namespace voluscope
