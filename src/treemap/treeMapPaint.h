// Painting a laid-out treemap into a 32-bit bitmap: one filled and framed rectangle per
// visible element, shaded by depth, selection, hover and recent change, with tag marks,
// captions, and a drop shadow around the selection. Painting never lays out.
#pragma once

#include "config/config.h"

#include <cstdint>
#include <string_view>

namespace voluscope {

class TBitmap32;
class TTreeMapNode;
class TTreeMapView;

// How long a change glows, in milliseconds, and how much brighter it starts (in ramp steps).
inline constexpr uint32_t kGlowMs = 500;
// What shows where no element is drawn (0xAARRGGBB).
inline constexpr uint32_t kTreeMapBackground = 0xFFF0F0F0;

// The colours of a view held against an earlier scan (0x00BBGGRR, as buildColorRamp takes
// them): files by their change, folders in a neutral grey.
inline constexpr uint32_t kNewColor = 0x3CAA28;       // green
inline constexpr uint32_t kGrownColor = 0x2846DC;     // red
inline constexpr uint32_t kShrunkColor = 0xDC8232;    // blue
inline constexpr uint32_t kUnchangedColor = 0x9B9B9B; // grey
inline constexpr uint32_t kComparedFolderColor = 0xC8C8C8;
inline constexpr uint32_t kDeletedSinceColor = 0xBE5AA0; // violet: what went from a folder

// The ramp of the deleted-since elements.
const TColorRamp& deletedSinceRamp();

// Paints `node` and, recursively, its visible children into `bitmap` from the rectangles of
// the last layout. `depth` is 0 for the focus; `now` is timeGetTime, read once per repaint.
// Reads the view (selection, hover, filter) through the node and the settings once. While
// anything glows the view is asked for another repaint without layout. The caller holds the
// tree's read lock and has set the bitmap's font size to `fontSize`. Returns false when the
// node is not visible.
bool paint(TTreeMapNode& node, TBitmap32& bitmap, int32_t depth, uint32_t now, const TConfig& settings);

// Blends the drop shadow around the view's selection, when there is one shown within the
// focus and `hilightShadow` is on. Drawn after the whole treemap, over its neighbours.
void paintSelectionShadow(TTreeMapView& view, TBitmap32& bitmap, const TConfig& settings);

// What every repaint of a view does, on screen and into a file: sets the bitmap's font
// size, lays out `focus` over the whole bitmap towards the view's selection when
// `withLayout` (else keeps the last layout), fills the background, paints the treemap and
// its selection shadow, and the change legend when the view is held against an earlier scan.
// Returns the deepest depth the layout reached (0 without layout).
// Caller holds the tree's read lock.
int32_t renderTreeMap(TTreeMapView& view, TTreeMapNode& focus, TBitmap32& bitmap, int32_t detailLevel,
                      bool withLayout, uint32_t now, const TConfig& settings);

// The legend of the change colours, in the bitmap's bottom left corner: a swatch and the
// word for each kind, and, when the map shows deleted-since elements, their colour and what
// they hold together ("deleted since: 700Mb").
void paintChangeLegend(TBitmap32& bitmap, int64_t deletedBytes);

// Fills the bitmap with `background` and writes `text` (one line) centred in it in
// `textColor` (both 0xAARRGGBB, alpha ignored), in the default UI font at `points` scaled by
// the bitmap's pixel ratio: what a view shows instead of a treemap that has nothing to
// show. Leaves the bitmap's font at `points`.
void paintCentredMessage(TBitmap32& bitmap, std::string_view text, int points, uint32_t background,
                         uint32_t textColor);

} // namespace voluscope
