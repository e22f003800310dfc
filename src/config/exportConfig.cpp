// Export configuration record: XML reading and writing, template coding and ordering.
#include "config/exportConfig.h"

#include "util/utils.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace voluscope {

namespace {

// 72 is a multiple of 4, so each full line holds whole Base64 groups: 54 bytes of template.
constexpr size_t templateLineLength = 72;

// The "version" attribute: leading blanks, an optional sign, digits up to the first other
// character; no digits give 0.
int32_t readVersion(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) <= 0x20) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    int64_t value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        // The cap stops the value growing on long digit runs, so the int64_t product cannot
        // overflow. It sits one above INT32_MAX so that "-2147483648" keeps its exact value; the
        // positive case is cut to INT32_MAX below.
        value = std::min<int64_t>(value * 10 + (text[pos] - '0'), int64_t{INT32_MAX} + 1);
    }
    value = negative ? -value : std::min<int64_t>(value, INT32_MAX);
    return static_cast<int32_t>(value);
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement that contained `from` would
    // not be replaced again and the loop always advances.
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

// Version 1 used these tags for the disk size.
void migrateVersion1Template(std::string& text) {
    if (text.empty()) {
        return;
    }
    replaceAll(text, "<%size%>", "<%disksize%>");
    replaceAll(text, "<%sizebytes%>", "<%disksizebytes%>");
}

} // namespace

std::string encodeTemplate(std::string_view text) {
    const std::string base64 = encodeBase64(text);
    std::string stored;
    stored.reserve(base64.size() + base64.size() / templateLineLength * 2 + 4);
    for (size_t pos = 0; pos < base64.size(); pos += templateLineLength) {
        if (pos > 0) {
            stored += "\r\n";
        }
        stored.append(base64, pos, templateLineLength);
    }
    // The length tested includes the line breaks. Base64 itself comes in groups of 4 and each
    // break adds 2, so an odd number of breaks leaves a remainder. 60 bytes give 80 characters in
    // two lines, 82 with the break, so one more CR LF makes 84. 120 bytes give 160 characters in
    // three lines, 164 with two breaks, and nothing is added.
    if (stored.size() % 4 != 0) {
        stored += "\r\n";
    }
    return stored;
}

std::string decodeTemplate(std::string_view stored) {
    // A failed decode gives the same result as an empty template, so callers cannot tell the two
    // apart.
    return decodeBase64(stored).value_or(std::string());
}

TExportConfig readExportConfig(const pugi::xml_node& element) {
    TExportConfig config;
    if (const pugi::xml_attribute version = element.attribute("version")) {
        config.version = readVersion(version.value());
    }
    // Pairs of element name and member pointer drive the loop below. A new field needs an entry
    // here or in templateFields, and a matching add() in writeExportConfig, or it is lost between
    // saving and loading.
    const std::pair<const char*, std::string TExportConfig::*> plainFields[] = {
        {"description", &TExportConfig::description},
        {"preferredFileName", &TExportConfig::preferredFileName},
        {"preferredFileExtension", &TExportConfig::preferredFileExtension},
        {"blockSorting", &TExportConfig::blockSorting},
        {"fineSorting", &TExportConfig::fineSorting},
        {"fineSortingDirection", &TExportConfig::fineSortingDirection},
    };
    const std::pair<const char*, std::string TExportConfig::*> templateFields[] = {
        {"headerFormat", &TExportConfig::headerFormat},
        {"detailFormat", &TExportConfig::detailFormat},
        {"footerFormat", &TExportConfig::footerFormat},
    };
    for (const pugi::xml_node child : element.children()) {
        // Comments and stray text between the elements are nodes too, and are passed over here.
        if (child.type() != pugi::node_element) {
            continue;
        }
        const std::string_view name = child.name();
        for (const auto& [fieldName, field] : plainFields) {
            if (name == fieldName) {
                // An element without text yields "", so a repeated but empty child clears the
                // value read before it.
                config.*field = child.text().get();
            }
        }
        for (const auto& [fieldName, field] : templateFields) {
            if (name == fieldName) {
                config.*field = decodeTemplate(child.text().get());
            }
        }
    }
    // The renaming has to follow the loop because it works on decoded templates. Only version 1 is
    // affected: a configuration without a version keeps its tags as they are. config.version
    // itself stays 1.
    if (config.version == 1) {
        migrateVersion1Template(config.headerFormat);
        migrateVersion1Template(config.detailFormat);
        migrateVersion1Template(config.footerFormat);
    }
    return config;
}

void writeExportConfig(const TExportConfig& config, pugi::xml_node element) {
    // The current version is written, not config.version, because readExportConfig has already
    // renamed the version 1 tags in memory. Storing 1 again would label the new tags as old ones.
    element.append_attribute("version").set_value(currentExportConfigVersion);
    auto add = [&](const char* name, const std::string& value) {
        pugi::xml_node child = element.append_child(name);
        // An empty value still gets its element, only without text, so the stored form has all
        // nine children.
        if (!value.empty()) {
            child.text().set(value.c_str());
        }
    };
    add("description", config.description);
    add("preferredFileName", config.preferredFileName);
    add("preferredFileExtension", config.preferredFileExtension);
    add("headerFormat", encodeTemplate(config.headerFormat));
    add("detailFormat", encodeTemplate(config.detailFormat));
    add("footerFormat", encodeTemplate(config.footerFormat));
    add("blockSorting", config.blockSorting);
    add("fineSorting", config.fineSorting);
    add("fineSortingDirection", config.fineSortingDirection);
}

void sortExportConfigs(std::vector<TExportConfigPtr>& configs) {
    // With n entries at most n - 1 passes are needed; lists of none or one never enter the loop.
    for (size_t pass = 1; pass < configs.size(); ++pass) {
        bool swapped = false;
        for (size_t i = 0; i + 1 < configs.size(); ++i) {
            const std::string& left = configs[i]->description;
            const std::string& right = configs[i + 1]->description;
            // The strict comparison leaves equal descriptions in their order and lets the passes
            // come to an end. For "b", "a", "", "A" only the first two swap: the empty entry
            // blocks "A" from moving forward.
            if (!left.empty() && !right.empty() && left > right) {
                std::swap(configs[i], configs[i + 1]);
                swapped = true;
            }
        }
        if (!swapped) {
            break;
        }
    }
}

} // namespace voluscope
