// The one written form of every XML document the program saves: an XML declaration and
// the elements indented by two blanks, one element a line.
#pragma once

#include <pugixml.hpp>

#include <string>

namespace voluscope {

// The text of `document` (which must not hold a declaration yet) as it is written to disk:
// "<?xml version="1.0" encoding="UTF-8"?>" and the indented elements, in UTF-8.
std::string indentedXmlText(const pugi::xml_document& document);

} // namespace voluscope
