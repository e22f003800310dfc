// Reads the workers' settings (defaults until the settings object is in place).
#include "cache/cacheSettings.h"

namespace voluscope {

bool readScanADSSetting() {
    return false;
}

bool readFlashWindowSetting() {
    return true;
}

} // namespace voluscope
