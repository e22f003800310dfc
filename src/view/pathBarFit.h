// Which parts of the focus path the path bar shows when the whole path does not fit: the
// root, an ellipsis for the levels in between, and as many of the nearest levels as fit,
// so that where the view stands is always in sight.
#pragma once

#include <cstddef>
#include <vector>

namespace voluscope {

// Parts [hiddenFrom, hiddenTo) stand behind the ellipsis; none when hiddenFrom == hiddenTo.
struct TPathBarFit {
    size_t hiddenFrom = 0;
    size_t hiddenTo = 0;
    bool hidesAny() const { return hiddenTo > hiddenFrom; }
};

// `partWidths` are the parts' widths from the root to the focus; each part after the first
// is preceded by a separator of `separatorWidth`, and the ellipsis (with its separator)
// takes `ellipsisWidth`. The root and the focus always show, even when they alone do not
// fit (the bar then cuts them).
TPathBarFit fitPathBar(const std::vector<int>& partWidths, int separatorWidth, int ellipsisWidth,
                       int available);

} // namespace voluscope
