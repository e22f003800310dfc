// Written form of XML documents.
#include "util/xmlText.h"

#include <sstream>

namespace voluscope {

// Writes the declaration itself and turns off pugixml's default one, which would otherwise put a
// second at the head.
std::string indentedXmlText(const pugi::xml_document& document) {
    std::ostringstream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    document.save(text, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return text.str();
}

} // namespace voluscope
