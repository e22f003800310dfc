// Texts between the core's UTF-8 strings and Qt's: shown text decodes the bytes (an invalid
// sequence is shown replaced), typed text goes back as UTF-8.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace voluscope {

inline QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string toUtf8(const QString& text) {
    return text.toUtf8().toStdString();
}

} // namespace voluscope
