// The stored export configurations: the three built-in ones, adding with replacement,
// deleting, and the version check of configurations made by other releases. Questions go
// through the message service; every change of the list is saved with saveConfig.
#pragma once

#include "config/exportConfig.h"

#include <vector>

namespace voluscope {

// The three built-in configurations, in their fixed order ("Grouped by folder", "Simple
// file list", "Summary"), made once and shared for the program's life.
const std::vector<TExportConfigPtr>& builtinExportConfigs();

// The built-in "Changes" configuration: what changed since an earlier scan, largest first
// (sorted by kChangeListSorting, export/exportRun.h), for a scan held against a saved one.
// Not among the three above: the stored list is never filled with it, and a run without a
// comparison has nothing for it to list.
const TExportConfigPtr& changesExportConfig();

// The two reports of what fills the focus, "Types" (files per file class and extension)
// and "Largest files" (the 100 largest by size), made once and shared. Built-in like the
// three above, but not part of the stored list: a headless export finds them by name.
const std::vector<TExportConfigPtr>& summaryExportConfigs();

// Adds `config` to getConfig()->exportConfigs. Every entry with the same description (exact,
// case-sensitive) must be replaced: each one is asked about ("Duplicate description"), and
// a single No leaves the list and the file as they were and returns false. Otherwise those
// entries leave the list, `config` is appended, the list is sorted and the configuration
// file saved; the result is that of the save.
bool addExportConfig(TExportConfigPtr config);

// Removes the first entry that is `config` itself or has its description, after the
// question "Do you really want to delete this configuration?" ("Configuration delete"),
// and saves the configuration file. False when there is no such entry, on No, or when the
// save fails.
bool deleteExportConfig(const TExportConfigPtr& config);

// What the export dialog's list needs: when getConfig()->exportConfigs is empty, the three
// built-in configurations are put into it and sorted. The file is not written.
void fillEmptyExportConfigs();

// Asks before a configuration of unknown (0) or newer (above 2) version is used: No gives
// false. Nothing is asked, and true returned, while the export dialog is not visible; the
// dialog passes its own visibility as `exportDialogVisible`.
bool checkExportConfigVersion(const TExportConfig& config, bool exportDialogVisible);

} // namespace voluscope
