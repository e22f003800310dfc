// The settings object TConfig and the one published instance the program reads through
// getConfig.
//
// Threads: a published TConfig never changes. getConfig() hands out a shared snapshot that
// stays valid and unchanged for as long as the caller holds it, on any thread; a change
// (the configuration dialog, the export configuration list, Cancel's reload) builds a new
// complete object and publishes it with publishConfig. The replaced object, its colour
// ramps included, is freed when its last holder lets go. Start-up loads the file once with
// loadConfig before any window or worker exists; nothing loads behind a reader's back.
#pragma once

#include "config/cleanupAction.h"
#include "config/colorRamp.h"
#include "config/exportConfig.h"
#include "config/fileGroup.h"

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
    // The maker's web address (shown in the main window's caption and the about box), the
    // donation page and the download page. Empty hides what would show or open them; stored
    // only when set.
    std::string webAddress;
    std::string donationPage;
    std::string downloadPage;
    // Where the main window and the log console stood when the program last ended (the
    // window system's own record of place, size and state, as Base64); empty before the
    // first end, and stored only when set.
    std::string mainWindowGeometry;
    std::string logConsoleGeometry;
    // The tree list beside each view's map: shown, and its width in logical pixels (0 until
    // the user moves the splitter: the panel's own width). Stored only when not the default.
    bool treeListShown = true;
    int32_t treeListWidth = 0;
    // The Types and Largest files panels beside each view's map (one column, Types above),
    // and the column's width in logical pixels (0 for its own). Stored only when not the
    // default.
    bool typesShown = false;
    bool largestFilesShown = false;
    int32_t summaryPanelsWidth = 0;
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
    // The element menu's cleanup actions, in menu order: the built-in ones until the file
    // says otherwise. Stored only when they differ from the built-in list.
    std::vector<TCleanupAction> cleanupActions = defaultCleanupActions();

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

    // A number naming one of this object's ramps, so that a treemap node can cache its ramp
    // in two bytes: 1 to 5 for the drive, folder, file, free-space and unknown-space ramps,
    // then the file classes' in list order; 0 for a ramp that is not this object's.
    uint16_t colorRampNumber(const TColorRamp& ramp) const;
    // The ramp colorRampNumber gave `number`, or null for 0 or a number out of range.
    const TColorRamp* colorRampByNumber(uint16_t number) const;

    // Field by field; export configurations compare as pointers.
    bool operator==(const TConfig&) const = default;
};

// The layout's width-to-height preference for a proportions slider position: p*0.1+1 for
// p >= 0, p*0.01+1 below, with p first clamped to the slider's range -60..60.
double deriveProportionsFactor(int32_t proportions);

// A published settings object: shared and immutable.
using TConfigPtr = std::shared_ptr<const TConfig>;

// The settings in force (the defaults until something is published). Any thread; cheap
// enough to call per folder or per repaint, but hold the snapshot across a layout, a paint
// or an export so that one pass sees one set of settings.
TConfigPtr getConfig();

// Makes `config` the settings in force and hands the log its switches (logWarning,
// logDebug, logDebugFine). Any thread, though changes come from the user-interface thread.
void publishConfig(TConfigPtr config);

// Reads the configuration file at configFilePath() into a fresh object with the defaults
// (see loadConfigFile: a load error is reported through the message service) and publishes
// it. Start-up calls it once; the configuration dialog's Cancel calls it again. True when
// the file was missing or read completely.
bool loadConfig();

// Writes getConfig() to configFilePath() (see saveConfigFile) and publishes what was
// written (a backup kept, the ramps rebuilt). True on success; a failure has been reported
// through the message service and the settings are unchanged.
bool saveConfig();

// The configuration file used by loadConfig and saveConfig: the one given to
// setConfigFilePath, else defaultConfigFilePath(), chosen at the first call.
std::string configFilePath();
// Uses `path` from now on (portable installs and tests); the current object is not reloaded.
void setConfigFilePath(std::string path);

} // namespace voluscope
