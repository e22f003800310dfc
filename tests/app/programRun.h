// Running the built program from a test: the command line quoted for the shell, its
// settings in a scratch folder of its own, its output and errors read back.
#pragma once

#include "support/tempTree.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace voluscope::testing {

// `text` as one word for the shell.
inline std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program with `arguments`, its settings in the scratch folder's "config". A run
// that blocks is ended after a generous deadline (exit code 124), so that it fails instead
// of holding up the suite. `environment` goes before the command (as "env -u NAME
// NAME=value").
inline ProgramRun runVoluscope(const TempTree& scratch, const std::vector<std::string>& arguments,
                               const std::string& environment = "") {
    std::string command = environment + " XDG_CONFIG_HOME=" + quoted(scratch.path("config")) +
                          " timeout 120 " + quoted(VOLUSCOPE_EXECUTABLE);
    for (const std::string& argument : arguments) {
        command += ' ';
        command += quoted(argument);
    }
    command +=
        " > " + quoted(scratch.path("out.txt")) + " 2> " + quoted(scratch.path("err.txt")) + " < /dev/null";
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(scratch.path("out.txt"));
    run.err = readFile(scratch.path("err.txt"));
    return run;
}

} // namespace voluscope::testing
