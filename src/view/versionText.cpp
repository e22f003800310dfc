// Normalisation of the build's version text to four numbers.
#include "view/versionText.h"

#include <array>
#include <charconv>

namespace voluscope {

std::string versionText(std::string_view buildVersion) {
    std::array<unsigned, 4> parts{};
    size_t index = 0;
    size_t start = 0;
    // With "<=", a trailing dot still gets its turn: "1." reaches start 2 with size 2, and the
    // empty part found there is refused below.
    while (!buildVersion.empty() && start <= buildVersion.size()) {
        const size_t end = std::min(buildVersion.find('.', start), buildVersion.size());
        unsigned value = 0;
        const char* first = buildVersion.data() + start;
        const char* last = buildVersion.data() + end;
        const auto [stop, error] = std::from_chars(first, last, value);
        // Trailing characters, as in "3-beta", leave stop short of last.
        if (first == last || error != std::errc() || stop != last || value > 65535) {
            return "0.0.0.0";
        }
        // Parts past the fourth are still parsed, so "1.2.3.4.x" gives 0.0.0.0.
        if (index < parts.size()) {
            parts[index++] = value;
        }
        // After the last part this is size + 1, which ends the loop.
        start = end + 1;
    }
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
           std::to_string(parts[3]);
}

} // namespace voluscope
