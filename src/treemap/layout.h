// Laying out a view's treemap: the subtree under the focus becomes nested rectangles.
#pragma once

#include <cstdint>
#include <vector>

namespace voluscope {

class TTreeMapNode;
class TBitmap32;
struct TConfig;

// The nodes from `focus` down to `selection`, found by walking up from the selection; when
// the selection is not below the focus the walk goes up to the root. Empty without a
// selection.
std::vector<TTreeMapNode*> selectionPath(const TTreeMapNode* focus, TTreeMapNode* selection);

// Lays out `focus` over the whole bitmap with the settings in force (minimum element size,
// proportions, font size) and `detailLevel`; returns the deepest depth reached. Pixel
// lengths (minimum size, borders, the caption font) are scaled by the bitmap's pixel ratio.
int32_t layoutTreeMap(TTreeMapNode& focus, TTreeMapNode* selection, TBitmap32& bitmap, int32_t detailLevel,
                      const TConfig& settings);

} // namespace voluscope
