// The focus summary as text (the "Types" and "Largest files" exports): aligned columns,
// one line per row, lines ending in CR LF like the other built-in reports.
#pragma once

#include "treemap/focusSummary.h"

#include <string>
#include <vector>

namespace voluscope {

// A header line, then per class, "other" and "no extension" (in the table's order) a line
// with its files, size, disk size and share of the focus's disk size, each followed by its
// extension lines (indented by two), and a "Total" line.
std::string fileTypeTableText(const TFileTypeTable& table);

// A header line, then one line per file: size, disk size, last modification (local time,
// "YYYY-MM-DD HH:MM"; blank without one) and the path relative to the focus.
std::string listedFilesText(const std::vector<TListedFile>& files);

// The share of `part` in `whole` as "12.3%" (one decimal; "0.0%" when whole is 0).
std::string focusShareText(int64_t part, int64_t whole);

} // namespace voluscope
