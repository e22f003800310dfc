// The path bar's fit: see pathBarFit.h.
#include "view/pathBarFit.h"

namespace voluscope {

TPathBarFit fitPathBar(const std::vector<int>& partWidths, int separatorWidth, int ellipsisWidth,
                       int available) {
    const size_t count = partWidths.size();
    int whole = 0;
    for (size_t i = 0; i < count; ++i) {
        whole += partWidths[i] + (i > 0 ? separatorWidth : 0);
    }
    if (whole <= available || count < 3) {
        return {};
    }
    // The root, the ellipsis and the focus, then the levels above the focus while they fit.
    int used = partWidths.front() + ellipsisWidth + separatorWidth + partWidths.back();
    size_t firstShown = count - 1;
    while (firstShown > 1 && used + partWidths[firstShown - 1] + separatorWidth <= available) {
        --firstShown;
        used += partWidths[firstShown] + separatorWidth;
    }
    return {1, firstShown};
}

} // namespace voluscope
