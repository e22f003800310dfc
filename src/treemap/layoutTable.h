// The rectangles of a view's last layout, kept apart from the treemap nodes: only the nodes
// a layout reaches have one (a few thousand, against millions of nodes), and a node finds
// its entry by the index it keeps, which holds only while the entry still names the node.
// Written and read on the thread that lays out and paints the view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace voluscope {

class TTreeMapNode;

// A rectangle in view coordinates (right = left + width, bottom = top + height) and the
// height of the text line the last layout or paint reserved or drew in it.
struct TLayoutRect {
    uint16_t left = 0;
    uint16_t top = 0;
    uint16_t right = 0;
    uint16_t bottom = 0;
    uint8_t headerHeight = 0;
};

class TLayoutTable {
public:
    static constexpr uint32_t kNoEntry = UINT32_MAX;

    // Forgets every rectangle: a new layout begins.
    void clear() { entries_.clear(); }
    // The rectangle at `index` when it is `node`'s, else null.
    TLayoutRect* find(const TTreeMapNode* node, uint32_t index) {
        return index < entries_.size() && entries_[index].node == node ? &entries_[index].rect : nullptr;
    }
    // A new, empty rectangle for `node`; returns its index.
    uint32_t add(const TTreeMapNode* node) {
        entries_.push_back({node, {}});
        return static_cast<uint32_t>(entries_.size() - 1);
    }
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        const TTreeMapNode* node;
        TLayoutRect rect;
    };
    std::vector<Entry> entries_;
};

} // namespace voluscope
