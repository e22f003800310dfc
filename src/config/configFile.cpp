// Reading and writing "VoluscopeConfig.xml".
#include "config/configFile.h"

#include "platform/safeFile.h"
#include "util/messageService.h"
#include "util/utils.h"
#include "util/xmlText.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>

namespace voluscope {

namespace {

// Thrown inside the load to stop reading at a value that does not convert.
struct TValueError {
    // readConfigFile returns this text as its error, and loadConfigFile shows it to the user, so
    // it has to read as a full explanation.
    std::string message;
};

// Builds texts such as "'abc' is not a valid integer value (fontSize)". As it never returns,
// converters can end with a call to it and need no dummy return value.
[[noreturn]] void failConversion(std::string_view text, std::string_view kind, std::string_view element) {
    throw TValueError{"'" + std::string(text) + "' is not a valid " + std::string(kind) + " value (" +
                      std::string(element) + ")"};
}

// Succeeds only when the whole text is a number that fits T: "12px" stops before the end, an
// overflow sets `error`, and blank text is refused. std::from_chars takes no leading plus, so one
// is removed first, for decimals only. On failure `value` keeps what the caller put there.
template <typename T>
bool parseInteger(std::string_view text, T& value, int base = 10) {
    if (base == 10 && !text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The only range check is that of 32 bits: 3000000000 fails, while -5 passes as it stands. Blanks
// around the number are ignored, but the error quotes the element's text with them.
int32_t toWholeNumber(const pugi::xml_node& element) {
    const std::string_view text = trimmed(element.text().get());
    int32_t value = 0;
    if (!parseInteger(text, value)) {
        failConversion(element.text().get(), "integer", element.name());
    }
    return value;
}

// A colour in decimal or in hexadecimal after "0x"; a negative decimal wraps as 32 bits.
uint32_t toColor(const pugi::xml_node& element) {
    const std::string_view text = trimmed(element.text().get());
    // A bare "0x" is too short for this branch; it falls to the decimal one, which stops at the x
    // and so fails.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        uint32_t value = 0;
        // A sign after the prefix is refused, and so is a value above 32 bits such as 0x1FFFFFFFF;
        // both end in failConversion below.
        if (text[2] != '-' && text[2] != '+' && parseInteger(text.substr(2), value, 16)) {
            return value;
        }
    } else if (!text.empty() && text.front() == '-') {
        // Parsed as signed first, because an unsigned parse accepts no minus: -1 becomes
        // 0xFFFFFFFF. Anything below -2147483648 fails.
        int32_t value = 0;
        if (parseInteger(text, value)) {
            return static_cast<uint32_t>(value);
        }
    } else {
        // Unsigned, so that decimals above 2147483647, up to 4294967295, are accepted too.
        uint32_t value = 0;
        if (parseInteger(text, value)) {
            return value;
        }
    }
    failConversion(element.text().get(), "integer", element.name());
}

// std::from_chars ignores the locale, so the decimal separator is a point on every system and
// "1,5" fails at the comma.
double toDecimalNumber(const pugi::xml_node& element) {
    std::string_view text = trimmed(element.text().get());
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // std::from_chars also understands "inf" and "nan"; the isfinite test keeps them out of the
    // settings.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        failConversion(element.text().get(), "floating point", element.name());
    }
    return value;
}

// Only `text` is folded to lower case, so `word` must be given in lower case. Just the ASCII
// letters are folded, without regard to the locale.
bool equalsIgnoringCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const char lower =
            text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (lower != word[i]) {
            return false;
        }
    }
    return true;
}

// "true" or "false" in any letter case, or a number: 0 is false, any other number true.
bool toBoolean(const pugi::xml_node& element) {
    const std::string_view text = trimmed(element.text().get());
    if (equalsIgnoringCase(text, "true")) {
        return true;
    }
    if (equalsIgnoringCase(text, "false")) {
        return false;
    }
    // Parsed as floating point, so "0.0" is false while "-1" and "0.5" are true. Blank text,
    // trailing characters and "nan" are errors.
    double number = 0;
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        std::isnan(number)) {
        failConversion(element.text().get(), "boolean", element.name());
    }
    return number != 0;
}

// Pairs an element name with the TConfig member it fills. A table at namespace scope keeps its
// backing array for the whole run, and passing one by value copies no rows.
template <typename Field>
using TFieldTable = std::initializer_list<std::pair<std::string_view, Field TConfig::*>>;

// These rows serve reading only: writeSettings names the same elements one by one, so a new row
// also needs a line there or its value is lost at the next save.
const TFieldTable<int32_t> topWholeNumbers = {
    {"refreshDelayMs", &TConfig::refreshDelayMs},
    {"zoomTimeMs", &TConfig::zoomTimeMs},
    {"minElementSizePx", &TConfig::minElementSizePx},
    {"proportions", &TConfig::proportions},
    {"initialDetailLevel", &TConfig::initialDetailLevel},
    {"fontSize", &TConfig::fontSize},
    {"treeListWidth", &TConfig::treeListWidth},
    {"summaryPanelsWidth", &TConfig::summaryPanelsWidth},
};

// As with the whole numbers, writeSettings has its own line for each of these, some of them
// conditional. A new row needs its counterpart there.
const TFieldTable<bool> topBooleans = {
    {"showFreeSpace", &TConfig::showFreeSpace},
    {"showUnknownSpace", &TConfig::showUnknownSpace},
    {"showFileTooltipDateTime", &TConfig::showFileTooltipDateTime},
    {"showFileTooltipAge", &TConfig::showFileTooltipAge},
    {"useRealZoom", &TConfig::useRealZoom},
    {"useDuzoDezavu", &TConfig::useDuzoDezavu},
    {"useSorting", &TConfig::useSorting},
    {"scanADS", &TConfig::scanADS},
    {"logPopup", &TConfig::logPopup},
    {"logWarning", &TConfig::logWarning},
    {"logDebug", &TConfig::logDebug},
    {"logDebugFine", &TConfig::logDebugFine},
    {"flashWindow", &TConfig::flashWindow},
    {"keepTooltip", &TConfig::keepTooltip},
    {"treeListShown", &TConfig::treeListShown},
    {"typesShown", &TConfig::typesShown},
    {"largestFilesShown", &TConfig::largestFilesShown},
};

// Texts stored only when set.
const TFieldTable<std::string> optionalTexts = {
    {"webAddress", &TConfig::webAddress},
    {"donationPage", &TConfig::donationPage},
    {"downloadPage", &TConfig::downloadPage},
    {"mainWindowGeometry", &TConfig::mainWindowGeometry},
    {"logConsoleGeometry", &TConfig::logConsoleGeometry},
};

// Cannot fail: an empty element gives an empty text, which writeSettings then leaves out at the
// next save.
std::string toText(const pugi::xml_node& element) {
    return std::string(trimmed(element.text().get()));
}

// Unlike the top-level numbers and booleans, the colour tables drive both directions: readColors
// looks names up here and writeSettings loops over the rows. One new row is therefore enough, and
// row order is the order in the file.
const TFieldTable<uint32_t> colorFields = {
    {"driveColor", &TConfig::driveColor},     {"folderColor", &TConfig::folderColor},
    {"fileColor", &TConfig::fileColor},       {"freeColor", &TConfig::freeColor},
    {"unknownColor", &TConfig::unknownColor},
};

// Read by toDecimalNumber and written by decimalText, whose output reads back as the same value.
const TFieldTable<double> contrastFields = {
    {"levelContrast", &TConfig::levelContrast},
    {"borderContrast", &TConfig::borderContrast},
};

const TFieldTable<bool> colorBooleans = {
    {"mouseHover", &TConfig::mouseHover},
    {"mouseTrail", &TConfig::mouseTrail},
    {"hilightShadow", &TConfig::hilightShadow},
};

// Sets the field of `table` named like `element` with `convert`; false when none is.
template <typename Field, typename Convert>
bool readField(TConfig& config, const pugi::xml_node& element, TFieldTable<Field> table, Convert convert) {
    for (const auto& [name, field] : table) {
        // The comparison is exact, letter case included. If the file repeats an element, the later
        // one overwrites the earlier.
        if (name == element.name()) {
            // When `convert` throws, the assignment does not happen and the field keeps its former
            // value.
            config.*field = convert(element);
            return true;
        }
    }
    return false;
}

// Calls `visit` for each child element of `parent`, in document order.
template <typename Visit>
void forEachChildElement(const pugi::xml_node& parent, Visit visit) {
    for (const pugi::xml_node child : parent.children()) {
        // The children may include text nodes, which have no element name; they are passed over
        // here so that the visitors can go by name alone.
        if (child.type() == pugi::node_element) {
            visit(child);
        }
    }
}

void readColors(TConfig& config, const pugi::xml_node& colors) {
    forEachChildElement(colors, [&](const pugi::xml_node& element) {
        // The chain stops at the first table that knows the name, so one converter at most runs
        // for an element. A name found nowhere is ignored without an error.
        if (readField(config, element, colorFields, toColor) ||
            readField(config, element, contrastFields, toDecimalNumber) ||
            readField(config, element, colorBooleans, toBoolean)) {
            return;
        }
        if (std::string_view(element.name()) == "hilightHaloLevels") {
            config.hilightHaloLevels = toWholeNumber(element);
        }
    });
}

void readExportConfigs(TConfig& config, const pugi::xml_node& exportConfigs) {
    forEachChildElement(exportConfigs, [&](const pugi::xml_node& element) {
        if (std::string_view(element.name()) == "exportConfig") {
            config.exportConfigs.push_back(std::make_shared<const TExportConfig>(readExportConfig(element)));
        }
    });
    // Sorted once after all the elements are appended, so the order in the file does not decide
    // the order of the list.
    sortExportConfigs(config.exportConfigs);
}

TFileGroup readFileGroup(const pugi::xml_node& element) {
    std::string description = "???";
    std::string extensionText;
    uint32_t color = 0;
    forEachChildElement(element, [&](const pugi::xml_node& child) {
        const std::string_view name = child.name();
        if (name == "name") {
            // Name and extension text are taken as they stand, without the trimming that numbers
            // and the optional texts get.
            description = child.text().get();
        } else if (name == "extensions") {
            extensionText = child.text().get();
        } else if (name == "color") {
            color = toColor(child);
        }
    });
    return TFileGroup(std::move(description), extensionText, color);
}

void readFileGroups(TConfig& config, const pugi::xml_node& fileGroups) {
    forEachChildElement(fileGroups, [&](const pugi::xml_node& element) {
        if (std::string_view(element.name()) == "fileGroup") {
            // Appends in file order, which matters: TConfig::findFileRamp takes the first class
            // that matches a file name.
            config.fileGroups.push_back(readFileGroup(element));
        }
    });
}

void readCleanupActions(TConfig& config, const pugi::xml_node& cleanupActions) {
    // A fresh TConfig already holds the built-in actions, so they are dropped before the file's
    // own are added. An empty element thus leaves no actions at all.
    config.cleanupActions.clear();
    forEachChildElement(cleanupActions, [&](const pugi::xml_node& element) {
        if (std::string_view(element.name()) == "cleanupAction") {
            try {
                config.cleanupActions.push_back(readCleanupAction(element));
            } catch (const std::invalid_argument& error) {
                // readConfigFile catches TValueError alone, so the exception of readCleanupAction
                // is turned into one; otherwise a bad value would escape the load instead of being
                // reported.
                throw TValueError{error.what()};
            }
        }
    });
}

// Walks the root's children; throws TValueError at the first value that does not convert.
void readSettings(TConfig& config, const pugi::xml_node& root, bool& fileGroupsMet) {
    forEachChildElement(root, [&](const pugi::xml_node& element) {
        // The plain settings go first through the tables; what remains needs its own handling.
        // Elements with an unknown name fall through all the branches and are skipped.
        if (readField(config, element, topWholeNumbers, toWholeNumber) ||
            readField(config, element, topBooleans, toBoolean) ||
            readField(config, element, optionalTexts, toText)) {
            return;
        }
        const std::string_view name = element.name();
        // Only the exact text "flat" selects flat colours; any other text, also "Flat" or one with
        // blanks around it, selects file classes.
        if (name == "initialStyle") {
            config.initialStyle =
                std::string_view(element.text().get()) == "flat" ? flatColorsStyle : fileClassesStyle;
        } else if (name == "colors") {
            readColors(config, element);
        } else if (name == "exportConfigs") {
            readExportConfigs(config, element);
        } else if (name == "fileGroups") {
            // Set before the classes are read, so that an empty element, or one that fails
            // halfway, still keeps loadConfigFile from adding the default classes.
            fileGroupsMet = true;
            readFileGroups(config, element);
        } else if (name == "cleanupActions") {
            readCleanupActions(config, element);
        }
    });
}

// Reads the file into `config`; the error text on failure.
std::optional<std::string> readConfigFile(TConfig& config, const std::string& path, bool& fileGroupsMet) {
    std::string bytes;
    if (auto error = platform::readWholeFile(path, bytes)) {
        return error;
    }
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size());
    if (!parsed) {
        // The offset counts bytes from the start of the file, which helps the user to find the
        // broken place.
        return std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset);
    }
    try {
        // The root element's name is not checked; its children are read whatever it is called.
        readSettings(config, document.document_element(), fileGroupsMet);
    } catch (const TValueError& error) {
        // Nothing is rolled back: settings that stand before the bad value keep what the file gave
        // them, and those after it keep their defaults.
        return error.message;
    }
    return std::nullopt;
}

// Writes all eight digits, the top byte included, so that toColor reads back the same 32 bits. The
// ten characters and the terminator fit the buffer.
std::string colorText(uint32_t color) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", color);
    return text;
}

// Whole values without a fraction ("10"), others in their shortest exact form.
std::string decimalText(double value) {
    // Below 1e15 a whole double is exact and fits int64_t, so the cast loses nothing. The
    // finiteness test comes first, as casting an infinity or NaN would be undefined.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        return std::to_string(static_cast<int64_t>(value));
    }
    char text[64];
    // Without a precision, std::to_chars gives the fewest digits that std::from_chars turns back
    // into the same double: 30.5 becomes "30.5". 64 characters are ample for that.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, error == std::errc() ? end : text);
}

// An xml_node is a light handle, so passing it by value still adds to the caller's document.
// pugixml copies name and text, which lets callers pass temporaries.
void addElement(pugi::xml_node parent, const char* name, const std::string& text) {
    parent.append_child(name).text().set(text.c_str());
}

void addBoolean(pugi::xml_node parent, const char* name, bool value) {
    addElement(parent, name, value ? "true" : "false");
}

// Elements left out below are at their defaults, or are empty lists and texts. loadConfigFile
// starts from a default TConfig, so an absent element restores the default.
void writeSettings(const TConfig& config, pugi::xml_node root) {
    addElement(root, "refreshDelayMs", std::to_string(config.refreshDelayMs));
    addElement(root, "zoomTimeMs", std::to_string(config.zoomTimeMs));
    addElement(root, "minElementSizePx", std::to_string(config.minElementSizePx));
    addBoolean(root, "showFreeSpace", config.showFreeSpace);
    addBoolean(root, "showUnknownSpace", config.showUnknownSpace);
    addElement(root, "initialStyle", config.initialStyle == flatColorsStyle ? "flat" : "fileClasses");
    addBoolean(root, "showFileTooltipDateTime", config.showFileTooltipDateTime);
    addBoolean(root, "showFileTooltipAge", config.showFileTooltipAge);
    addBoolean(root, "useRealZoom", config.useRealZoom);
    addBoolean(root, "useDuzoDezavu", config.useDuzoDezavu);
    addBoolean(root, "useSorting", config.useSorting);
    addBoolean(root, "scanADS", config.scanADS);
    addBoolean(root, "logPopup", config.logPopup);
    addBoolean(root, "logWarning", config.logWarning);
    // Off by default, so only the on state needs storing.
    if (config.logDebug) {
        addBoolean(root, "logDebug", true);
    }
    if (config.logDebugFine) {
        addBoolean(root, "logDebugFine", true);
    }
    addBoolean(root, "flashWindow", config.flashWindow);
    addBoolean(root, "keepTooltip", config.keepTooltip);
    addElement(root, "proportions", std::to_string(config.proportions));
    addElement(root, "initialDetailLevel", std::to_string(config.initialDetailLevel));
    addElement(root, "fontSize", std::to_string(config.fontSize));
    // The reverse of the log switches: shown is the default, so only the hidden state is written.
    if (!config.treeListShown) {
        addBoolean(root, "treeListShown", false);
    }
    // 0 means that the user has set no width, so only a positive one is stored.
    if (config.treeListWidth > 0) {
        addElement(root, "treeListWidth", std::to_string(config.treeListWidth));
    }
    if (config.typesShown) {
        addBoolean(root, "typesShown", true);
    }
    if (config.largestFilesShown) {
        addBoolean(root, "largestFilesShown", true);
    }
    if (config.summaryPanelsWidth > 0) {
        addElement(root, "summaryPanelsWidth", std::to_string(config.summaryPanelsWidth));
    }
    for (const auto& [name, field] : optionalTexts) {
        if (!(config.*field).empty()) {
            // The table holds string views while pugixml wants a terminated string; the temporary
            // copy lives until the call has returned.
            addElement(root, std::string(name).c_str(), config.*field);
        }
    }

    pugi::xml_node colors = root.append_child("colors");
    for (const auto& [name, field] : colorFields) {
        addElement(colors, std::string(name).c_str(), colorText(config.*field));
    }
    for (const auto& [name, field] : contrastFields) {
        addElement(colors, std::string(name).c_str(), decimalText(config.*field));
    }
    for (const auto& [name, field] : colorBooleans) {
        addBoolean(colors, std::string(name).c_str(), config.*field);
    }
    addElement(colors, "hilightHaloLevels", std::to_string(config.hilightHaloLevels));

    if (!config.exportConfigs.empty()) {
        pugi::xml_node exportConfigs = root.append_child("exportConfigs");
        for (const TExportConfigPtr& exportConfig : config.exportConfigs) {
            writeExportConfig(*exportConfig, exportConfigs.append_child("exportConfig"));
        }
    }
    if (!config.fileGroups.empty()) {
        pugi::xml_node fileGroups = root.append_child("fileGroups");
        for (const TFileGroup& group : config.fileGroups) {
            pugi::xml_node element = fileGroups.append_child("fileGroup");
            if (!group.description.empty()) {
                addElement(element, "name", group.description);
            }
            if (const std::string extensions = group.extensionText(); !extensions.empty()) {
                addElement(element, "extensions", extensions);
            }
            addElement(element, "color", colorText(group.color));
        }
    }
    // Written when changed, even to none: removing the built-in actions must last.
    if (config.cleanupActions != defaultCleanupActions()) {
        pugi::xml_node cleanupActions = root.append_child("cleanupActions");
        for (const TCleanupAction& action : config.cleanupActions) {
            writeCleanupAction(action, cleanupActions.append_child("cleanupAction"));
        }
    }
}

// A link whose target is missing counts as absent, since stat follows links. For loadConfigFile an
// absent file is no error: the defaults apply without a message.
bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

// Whatever happens, `config` ends up complete: reset to defaults, filled as far as the file could
// be read, then its derived values computed. The result is false only when an existing file could
// not be read to its end.
bool loadConfigFile(TConfig& config, const std::string& path) {
    config = TConfig{};
    bool fileGroupsMet = false;
    std::optional<std::string> error;
    if (fileExists(path)) {
        error = readConfigFile(config, path, fileGroupsMet);
    }
    if (error) {
        // Remembered so that saveConfigFile makes a backup before it replaces this very file.
        config.unreadFilePath = path;
        showMessageBox("Error", "Error loading configuration:\n\n" + *error, TMessageIcon::error);
    }
    // The factor is not stored, so it is derived here after reading, also after a failed one. A
    // stored 20 gives 3.0 and -20 gives 0.8.
    config.proportionsFactor = deriveProportionsFactor(config.proportions);
    if (!fileGroupsMet) {
        // Must come before the ramps are rebuilt, so that the default classes get theirs too.
        config.fileGroups = defaultFileGroups();
    }
    config.rebuildColorRamps();
    return !error;
}

// Works in memory only; the whole text exists before saveConfigFile touches the file on disk.
std::string configFileText(const TConfig& config) {
    pugi::xml_document document;
    writeSettings(config, document.append_child("VoluscopeConfig"));
    return indentedXmlText(document);
}

bool saveConfigFile(TConfig& config, const std::string& path) {
    std::optional<platform::TFileError> error;
    // Matches only when the file about to be overwritten is the one that failed to load; saving to
    // another path needs no backup.
    if (config.unreadFilePath == path) {
        std::string backupPath;
        error = platform::keepBackupCopy(path, backupPath);
        if (!error) {
            config.unreadFilePath.clear(); // kept once; a retry after a failed write needs no second copy
        }
    }
    // Skipped when the backup failed, so that the unread file is never replaced without a copy of
    // it.
    if (!error) {
        error = platform::replaceFileContents(path, configFileText(config));
    }
    if (error) {
        showMessageBox("Error", "Error saving configuration:\n\n" + *error, TMessageIcon::error);
        return false;
    }
    // The caller may have changed colours or file classes since the last rebuild; after this the
    // ramps match what was written. A failed save returns earlier and leaves them alone.
    config.rebuildColorRamps();
    return true;
}

} // namespace voluscope
