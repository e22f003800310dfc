// The two settings the workers read: whether scans read alternate data streams, and
// whether a completed scan flashes the main window.
#pragma once

namespace voluscope {

bool readScanADSSetting();
bool readFlashWindowSetting();

} // namespace voluscope
