// The children of a treemap node in display order. Kept in blocks of a few hundred
// entries, so that moving one child to its sorted place, or finding a child's index, costs
// about a block and a binary search instead of the whole list: a folder that receives a
// hundred thousand children one by one stays linear-ish, not quadratic. Every node in the
// list knows the index of its block, so finding it costs one block's search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace voluscope {

class TTreeMapNode;

class TChildList {
public:
    // The block index of a node that is in no list.
    static constexpr uint32_t kNoBlock = UINT32_MAX;

    TChildList();
    ~TChildList();
    TChildList(const TChildList&) = delete;
    TChildList& operator=(const TChildList&) = delete;

    int32_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    TTreeMapNode* at(int32_t index) const;
    // The first entry; the list must not be empty.
    TTreeMapNode* front() const { return blocks_.front().front(); }
    // Position of `node`, which must be in this list.
    int32_t indexOf(const TTreeMapNode* node) const;

    // Makes room for about `count` entries at once (a list that knows how many will come).
    void reserve(int32_t count);
    void append(TTreeMapNode* node);
    void removeAt(int32_t index);
    // Moves the entry at `from` so that it ends at index `to`; the others keep their order.
    void move(int32_t from, int32_t to);
    // Replaces the whole order (after a full sort); `order` holds the same nodes.
    void assign(const std::vector<TTreeMapNode*>& order);
    std::vector<TTreeMapNode*> snapshot() const;

    // Calls `visit(node)` for every entry in order.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        for (const Block& block : blocks_) {
            for (TTreeMapNode* node : block) {
                visit(node);
            }
        }
    }

private:
    // Blocks are held by value: nodes name their block by index, so blocks may move.
    using Block = std::vector<TTreeMapNode*>;

    void insertAt(int32_t index, TTreeMapNode* node);
    // Makes room for one more entry, growing by half (a folder of 45 children wastes 3 slots,
    // not the 19 of doubling).
    static void reserveOneMore(Block& block);
    void splitIfFull(size_t blockIndex);
    // Tells the nodes of every block from `blockIndex` on where their block now stands.
    void renumberFrom(size_t blockIndex);
    void refreshStarts() const;
    // Block holding list index `index` and the index within it.
    std::pair<size_t, size_t> locate(int32_t index) const;

    std::vector<Block> blocks_;
    int32_t count_ = 0;
    mutable std::vector<int32_t> starts_; // list index of each block's first entry
    mutable bool startsValid_ = false;
};

} // namespace voluscope
