// The command line: its words, the list of requested scans and the help text.
#pragma once

#include <string>
#include <vector>

namespace voluscope {

struct TCommandLine {
    // One entry per requested scan, in command-line order: a path, or a path followed by
    // "|" and a filter text (more bars when several filter words follow one scan).
    std::vector<std::string> requestedScans;
    bool helpRequested = false;
    // Headless runs: "export <configuration> <file>", "render <file.png>", "size <W>x<H>".
    // Empty when the word was not given (or lacked its parameters).
    std::string exportConfiguration;
    std::string exportFile;
    std::string renderFile;
    std::string renderSize;

    bool isHeadless() const { return !exportFile.empty() || !renderFile.empty(); }
};

// Parses the arguments after the program path. Words are compared exactly; a word that
// takes a parameter consumes the next argument, which is never read as a word.
TCommandLine parseCommandLine(const std::vector<std::string>& arguments);

// Splits a requested-scan entry at its first "|" into the path and the filter text
// (empty when the entry has no bar).
struct TRequestedScan {
    std::string path;
    std::string filter;
};
TRequestedScan splitRequestedScan(const std::string& entry);

// The command-line help text.
std::string commandLineHelpText();
// What help adds about the words of headless runs.
std::string headlessHelpText();

} // namespace voluscope
