// The settings object TConfig and the one instance the program reads through getConfig.
//
// Threads: TConfig is written on the user-interface thread only (load, the configuration
// dialog, the export dialog); worker threads read single fields through getConfig()
// without a lock. The dialog's Cancel replaces the whole object. To keep such readers safe,
// getConfig() hands out a reference to the current object, replaceConfig() publishes a new
// one atomically, and the replaced object is retired, never freed, until the program ends:
// a reader that fetched the old object just before the swap goes on reading valid memory.
// Replacements are rare (one per Cancel), so the retired objects cost next to nothing.
// Objects are never changed after they are retired, and a new object is complete before it
// is published. What this does not cover: a field of the current object changed in place
// while a worker reads that same field (the dialog's immediate changes); such single
// aligned scalars are written by one thread only.
#pragma once

#include "config/colorRamp.h"
#include "config/fileGroup.h"
#include "export/exportConfig.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace voluscope {

// The value of `initialStyle` for each view style.
inline constexpr int32_t flatColorsStyle = 0;
inline constexpr int32_t fileClassesStyle = 1;

struct TConfig {
    int32_t refreshDelayMs = 50;      // ms between refreshes while animating or interacting
    int32_t idleRefreshDelayMs = 100; // refresh interval while idle with useDuzoDezavu; not stored
    int32_t zoomTimeMs = 5;           // zoom animation length in tenths of a second; 0 = off
    int32_t minElementSizePx = 10;
    bool showFreeSpace = false;
    bool showUnknownSpace = false;
    int32_t initialStyle = flatColorsStyle;
    bool showFileTooltipDateTime = false;
    bool showFileTooltipAge = true;
    bool useRealZoom = false;
    bool useDuzoDezavu = true;
    bool useSorting = true;
    bool scanADS = false;
    // The stored slider position of "Element proportions" (the dialog offers -60..60), kept
    // as read so that the file is written back unchanged; proportionsFactor follows it.
    int32_t proportions = 0;
    double proportionsFactor = 1.0;   // derived from proportions by deriveProportionsFactor; not stored
    uint32_t driveColor = 0x000099FF; // colours are 0x00BBGGRR
    uint32_t folderColor = 0x0099CCFF;
    uint32_t fileColor = 0x00FFCC99;
    uint32_t freeColor = 0x00008000;
    uint32_t unknownColor = 0x00808080;
    double levelContrast = 10.0;
    double borderContrast = 30.0;
    bool mouseHover = true;
    bool mouseTrail = true;
    bool logPopup = true;
    bool logWarning = true;
    bool logDebug = false;
    bool logDebugFine = false;
    bool flashWindow = true;
    bool keepTooltip = true;
    bool hilightShadow = true;
    int32_t hilightHaloLevels = 3;
    int32_t initialDetailLevel = 3;
    int32_t fontSize = 7;
    // Built from the five colours by rebuildColorRamps; not stored.
    TColorRamp driveRamp = buildColorRamp(0x000099FF);
    TColorRamp folderRamp = buildColorRamp(0x0099CCFF);
    TColorRamp fileRamp = buildColorRamp(0x00FFCC99);
    TColorRamp freeRamp = buildColorRamp(0x00008000);
    TColorRamp unknownRamp = buildColorRamp(0x00808080);
    // Stored export configurations; the built-in ones may stand here too (shared, see
    // TExportConfigPtr). Empty by default.
    std::vector<TExportConfigPtr> exportConfigs;
    // File classes; a fresh object holds none, the load adds the five defaults when the
    // file has no fileGroups element.
    std::vector<TFileGroup> fileGroups;

    // Not a setting: the path of a configuration file that failed to load. The next save
    // to that path first keeps the file as a backup, so that what could not be read (file
    // classes, export configurations) is not overwritten unseen. Empty when there is none.
    std::string unreadFilePath;

    // Recomputes the five ramps from the colours and every file class's ramp from its colour.
    void rebuildColorRamps();

    // The ramp for a file element named `fileName` (no path): with the File Classes style
    // the ramp of the first class (in list order) that has a matching extension, else
    // fileRamp. An extension e matches when the name ends with "." + e, compared without
    // regard to ASCII letter case, so "zip" matches ".zip" but not a file named "zip".
    const TColorRamp& findFileRamp(std::string_view fileName, bool fileClassesStyleOn) const;

    // Field by field; export configurations compare as pointers.
    bool operator==(const TConfig&) const = default;
};

// The layout's width-to-height preference for a proportions slider position: p*0.1+1 for
// p >= 0, p*0.01+1 below, with p first clamped to the slider's range -60..60.
double deriveProportionsFactor(int32_t proportions);

// The one settings object. The first call creates it with the defaults and loads the
// configuration file at configFilePath() (a load error is reported through the message
// service), publishes it and hands the log its switches (logWarning, logDebug, logDebugFine).
// The reference stays valid until the program ends, but readers should call getConfig()
// each time they need a setting, since the current object may have been replaced. Other
// threads calling during that first load wait for it; the load's message box therefore
// must not call getConfig itself.
TConfig& getConfig();

// Writes getConfig() to configFilePath() (see saveConfigFile). True on success; a failure
// has been reported through the message service and the settings are unchanged.
bool saveConfig();

// Publishes `config` as the object getConfig() returns; the one it replaces is retired and
// stays readable until the program ends. User-interface thread only.
TConfig& replaceConfig(std::unique_ptr<TConfig> config);

// What the configuration dialog's Cancel does: a fresh object with the defaults, loaded
// from configFilePath(), replaces the current one.
TConfig& reloadConfig();

// The configuration file used by getConfig, saveConfig and reloadConfig: the one given to
// setConfigFilePath, else defaultConfigFilePath(), chosen at the first call.
std::string configFilePath();
// Uses `path` from now on (portable installs and tests); the current object is not reloaded.
void setConfigFilePath(std::string path);

} // namespace voluscope
