// Command-line parsing.
#include "app/commandLine.h"

#include "util/utils.h"

namespace voluscope {

namespace {

// Splits a scan parameter at ';'. Pieces of a parameter that holds ';' are trimmed and
// empty ones dropped; a parameter without ';' is taken as it stands.
int appendScanPaths(const std::string& parameter, std::vector<TRequestedScan>& scans) {
    // Counts the entries appended, which parseCommandLine needs to find them again at the end of
    // the list. For " a ; ;b" the pieces are "a", an empty one and "b", so two are added.
    int added = 0;
    std::string_view rest = parameter;
    size_t separator = rest.find(';');
    while (separator != std::string_view::npos) {
        const std::string_view piece = trimmed(rest.substr(0, separator));
        if (!piece.empty()) {
            scans.push_back({std::string(piece), {}});
            ++added;
        }
        // Trimming happens only after a separator was found, which is why a path without ';' keeps
        // its leading and trailing blanks.
        rest = trimmed(rest.substr(separator + 1));
        separator = rest.find(';');
    }
    // What follows the last ';', or the whole parameter when it has none. "a;" leaves nothing
    // here, and an empty parameter adds no scan at all.
    if (!rest.empty()) {
        scans.push_back({std::string(rest), {}});
        ++added;
    }
    return added;
}

} // namespace

// Goes through the arguments once, left to right. A word that is unknown or lacks its parameters
// is skipped without an error. Where a word that holds one value is repeated, the last one wins.
TCommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    TCommandLine result;
    // How many entries at the end of requestedScans came from the latest scan or open word. It is
    // 0 until one is seen, so an earlier filter or compare changes nothing. Other words in between
    // leave it as it is.
    int lastScanCount = 0;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        const bool hasParameter = i + 1 < arguments.size();
        if (word == "help") {
            result.helpRequested = true;
        } else if (word == "scan" && hasParameter) {
            // The increment steps over the parameter, so "scan filter" scans a path named
            // "filter".
            lastScanCount = appendScanPaths(arguments[++i], result.requestedScans);
        } else if (word == "open" && hasParameter) {
            // The file name is not split at ';', so one open word adds exactly one entry.
            result.requestedScans.push_back({arguments[++i], {}, true});
            lastScanCount = 1;
        } else if (word == "save" && hasParameter) {
            result.saveFile = arguments[++i];
        } else if (word == "export" && i + 2 < arguments.size()) {
            // Needs two parameters. With just one argument left, export is skipped and that
            // argument is then read as a word itself.
            result.exportConfiguration = arguments[++i];
            result.exportFile = arguments[++i];
        } else if (word == "render" && hasParameter) {
            result.renderFile = arguments[++i];
        } else if (word == "size" && hasParameter) {
            // Size and scale stay text here; checkHeadlessInput parses them and refuses bad
            // values.
            result.renderSize = arguments[++i];
        } else if (word == "scale" && hasParameter) {
            result.renderScale = arguments[++i];
        } else if (word == "compare" && hasParameter) {
            const std::string& file = arguments[++i];
            const size_t count = result.requestedScans.size();
            // Covers the entries of the latest scan or open: after "scan c scan a;b" the count is
            // 3 and the last count 2, so entries 1 and 2 are set. The list only grows, so the
            // subtraction cannot go below zero.
            for (size_t entry = count - static_cast<size_t>(lastScanCount); entry < count; ++entry) {
                result.requestedScans[entry].comparedScan = file;
            }
        } else if (word == "filter" && hasParameter) {
            const std::string& filter = arguments[++i];
            const size_t count = result.requestedScans.size();
            for (size_t entry = count - static_cast<size_t>(lastScanCount); entry < count; ++entry) {
                // Filters add up over several filter words, whereas a second compare replaces the
                // first.
                result.requestedScans[entry].filters.push_back(filter);
            }
        }
    }
    return result;
}

std::string TRequestedScan::filterText() const {
    std::string text;
    for (const std::string& filter : filters) {
        // Compares addresses, not texts, so a later filter with the same text as the first still
        // gets its separator. "a" and "b" give "a;b".
        if (&filter != &filters.front()) {
            text += ';';
        }
        text += filter;
    }
    return text;
}

std::string commandLineHelpText() {
    // The first literal is made a std::string because two plain literals cannot be added with +.
    return std::string("help\t\tshows this help message\n\n") +
           "scan <path>\topens a new scan view on <path>\n" +
           "\t\tyou can specify more than one scan command\n" +
           "\t\tor you can separate paths by ';' char\n\n" +
           "filter <filter>\tapplies <filter> to the preceeding scan command";
}

std::string headlessHelpText() {
    return std::string("\n\nexport <configuration> <file>\n") +
           "\t\texports each scan's root through <configuration> (\"Grouped by folder\",\n" +
           "\t\t\"Simple file list\", \"Summary\", \"Types\", \"Largest files\", \"Changes\",\n" +
           "\t\ta stored configuration's description\n" +
           "\t\tor an exportConfig XML file) into <file> ('-' is standard output)\n" + "render <file.png>\n" +
           "\t\tdraws each scan's treemap into a PNG picture\n" +
           "\t\t(several scans give file-1.png, file-2.png, ...)\n" +
           "size <W>x<H>\tsize of the rendered picture (default 1920x1080)\n" +
           "scale <factor>\tdraws the picture as a screen at that scale shows it, sharper:\n" +
           "\t\tsize times <factor> pixels, from 1 to 4 (default 1; 1.5, 2, ...)\n" +
           "save <file>\twrites each scan's root as an ncdu JSON export into <file>\n" +
           "\t\t('-' is standard output; a name ending in .gz is compressed;\n" +
           "\t\tseveral scans give file-1.json, file-2.json, ...)\n" +
           "open <file>\tloads a saved scan (ncdu or gdu JSON export, gzip too; - is standard input)\n" +
           "\t\tinstead of scanning a folder\n" +
           "compare <file>\tholds the preceding scan or open against a saved scan: the \"Changes\"\n" +
           "\t\texport lists what is new, grown, shrunk or deleted since, largest first";
}

std::string helpText() {
    // The order matters: the first text ends without a line break, and the second opens with the
    // two that separate them.
    return commandLineHelpText() + headlessHelpText();
}

} // namespace voluscope
