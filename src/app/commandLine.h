// The command line: its words, the list of requested scans and the help text.
#pragma once

#include <string>
#include <vector>

namespace voluscope {

// One requested scan: the path exactly as the scan word gave it (it may hold any byte, "|"
// included) and the texts of the filter words that followed, in command-line order. With
// `savedScan` (the open word) the path names a saved scan file to load instead.
struct TRequestedScan {
    std::string path;
    std::vector<std::string> filters;
    bool savedScan = false;
    // "compare <file>": the saved scan to hold this scan against; empty without.
    std::string comparedScan = {};

    // The filter text of the scan's view: the filter texts joined with ";", so that several
    // filter words act like one filter holding all their terms. Empty without filters.
    std::string filterText() const;

    bool operator==(const TRequestedScan&) const = default;
};

struct TCommandLine {
    // One entry per requested scan, in command-line order.
    std::vector<TRequestedScan> requestedScans;
    bool helpRequested = false;
    // Headless runs: "export <configuration> <file>", "render <file.png>", "size <W>x<H>",
    // "scale <factor>". Empty when the word was not given (or lacked its parameters).
    std::string exportConfiguration;
    std::string exportFile;
    std::string renderFile;
    std::string renderSize;
    std::string renderScale;
    // "save <file>": where each root is written as an ncdu JSON export ("-" is standard
    // output). Empty when not given.
    std::string saveFile;

    bool isHeadless() const { return !exportFile.empty() || !renderFile.empty() || !saveFile.empty(); }
};

// Parses the arguments after the program path. Words are compared exactly; a word that
// takes a parameter consumes the next argument, which is never read as a word. A filter word
// adds its text to each path of the scan word just before it; so does a compare word its
// saved scan.
TCommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The command-line help text.
std::string commandLineHelpText();
// What help adds about the words of headless runs.
std::string headlessHelpText();
// Everything `help` prints, every word the command line takes: the two texts above. Tabs
// stop every 8 columns, where each word's description begins.
std::string helpText();

} // namespace voluscope
