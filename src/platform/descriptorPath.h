// The path of an open folder as the kernel names it (readlink of /proc/self/fd), told
// apart from the name the kernel gives a folder that was deleted.
#pragma once

#include <string>

namespace voluscope::platform {

// The absolute path of the folder `fd` has open (an O_PATH descriptor will do), or empty
// when it is deleted (even between the checks), is no folder, or the path cannot be read.
// The kernel appends " (deleted)" to the path of a deleted folder; such a text is taken as
// a real name only when the folder still has links and that path names the same folder.
std::string folderPathOfDescriptor(int fd);

} // namespace voluscope::platform
