// Path texts.
#include "platform/paths.h"

#include <unistd.h>

#include <memory>
#include <vector>

namespace voluscope::platform {

namespace {

// Works on path texts: one function makes a path absolute and folds it by splitting at "/" and
// rebuilding from the parts that remain, the other joins two pieces. Only the current directory is
// asked of the system, with "/" in its place when that fails.
std::string currentDirectory() {
    std::unique_ptr<char, void (*)(void*)> cwd(getcwd(nullptr, 0), free);
    return cwd ? std::string(cwd.get()) : std::string("/");
}

} // namespace

std::string expandPath(std::string_view path) {
    std::string absolute;
    if (path.empty() || path.front() != '/') {
        absolute = currentDirectory();
        absolute += '/';
    }
    absolute += path;
    // Noted now, because splitting drops empty parts.
    const bool trailingSeparator = !path.empty() && path.back() == '/';

    std::vector<std::string_view> parts;
    size_t begin = 0;
    while (begin <= absolute.size()) {
        size_t end = absolute.find('/', begin);
        if (end == std::string::npos) {
            end = absolute.size();
        }
        // Views into `absolute`, which must stay unchanged until the result is built.
        const std::string_view part(absolute.data() + begin, end - begin);
        if (part == "..") {
            // At the root ".." has no effect: "/../a" gives "/a".
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        begin = end + 1;
    }
    std::string result;
    for (const std::string_view part : parts) {
        result += '/';
        result += part;
    }
    // No parts left means the root.
    if (result.empty() || trailingSeparator) {
        result += '/';
    }
    return result;
}

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string result;
    result.reserve(folder.size() + 1 + name.size());
    result += folder;
    if (!result.empty() && result.back() != '/') {
        result += '/';
    }
    result += name;
    return result;
}

} // namespace voluscope::platform
