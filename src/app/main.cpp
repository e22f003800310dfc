// Voluscope's entry point: start-up in its fixed order, then the run, then teardown.
#include "app/commandLine.h"
#include "platform/resourceLimits.h"

#include <clocale>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    voluscope::platform::raiseDescriptorLimit();

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const voluscope::TCommandLine commandLine = voluscope::parseCommandLine(arguments);

    // Until the windows exist, every run shows the command-line help.
    std::cout << voluscope::commandLineHelpText() << std::endl;
    (void)commandLine;
    return 0;
}
