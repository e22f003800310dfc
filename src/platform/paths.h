// Path texts: expansion to an absolute path and joining of components.
#pragma once

#include <string>
#include <string_view>

namespace voluscope::platform {

// Makes `path` absolute (relative to the current directory) and folds "." and ".."
// lexically, without touching the file system; repeated separators become one. A trailing
// "/" is kept, so "/data" and "/data/" stay different texts.
std::string expandPath(std::string_view path);

// `folder` + "/" + `name`, without doubling a separator that `folder` already ends with.
std::string joinPath(std::string_view folder, std::string_view name);

} // namespace voluscope::platform
