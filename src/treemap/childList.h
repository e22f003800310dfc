// The children of a treemap node in display order. Kept in blocks of a few hundred
// entries, so that moving one child to its sorted place, or finding a child's index, costs
// about a block and a binary search instead of the whole list. Every node in the list knows
// its block by an id that stays while the block lives, so splitting a block renumbers only
// the nodes that move; the blocks' order and first indices are kept up to date as entries
// come and go, so a folder that receives a million children one by one costs each child
// about the same as a folder of a thousand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace voluscope {

class TTreeMapNode;

class TChildList {
public:
    // The block id of a node that is in no list.
    static constexpr uint32_t kNoBlock = UINT32_MAX;

    TChildList();
    ~TChildList();
    TChildList(const TChildList&) = delete;
    TChildList& operator=(const TChildList&) = delete;

    int32_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    TTreeMapNode* at(int32_t index) const;
    // The first entry; the list must not be empty.
    TTreeMapNode* front() const { return blocks_[index_ ? index_->order.front() : 0].front(); }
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
    // The entries as one array, in order: the list's own storage when it is a single block
    // (most folders), else `scratch` filled with a snapshot. Valid until the list changes.
    std::span<TTreeMapNode* const> contiguous(std::vector<TTreeMapNode*>& scratch) const;

    // Calls `visit(node)` for every entry in order.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        if (!index_) {
            for (const Block& block : blocks_) {
                for (TTreeMapNode* node : block) {
                    visit(node);
                }
            }
            return;
        }
        for (const uint32_t id : index_->order) {
            for (TTreeMapNode* node : blocks_[id]) {
                visit(node);
            }
        }
    }

private:
    using Block = std::vector<TTreeMapNode*>;

    // Where the blocks of a list of more than one block stand; a list of one block (most
    // folders) has none and its block has id 0.
    struct BlockIndex {
        std::vector<uint32_t> order;      // block ids in list order
        std::vector<uint32_t> positionOf; // by block id: its place in `order`
        std::vector<int32_t> starts;      // by place: the list index of the block's first entry
        std::vector<uint32_t> freeIds;    // ids of emptied blocks, for the next split
    };

    void insertAt(int32_t index, TTreeMapNode* node);
    // Makes room for one more entry, growing by half (a folder of 45 children wastes 3 slots,
    // not the 19 of doubling).
    static void reserveOneMore(Block& block);
    void splitIfFull(uint32_t id);
    // Adds `delta` to the first indices of the blocks after the one at `position`.
    void shiftStartsAfter(uint32_t position, int32_t delta);
    // Block id holding list index `index` and the index within it.
    std::pair<uint32_t, size_t> locate(int32_t index) const;

    std::vector<Block> blocks_; // by id; an emptied block stays empty until its id is reused
    int32_t count_ = 0;
    std::unique_ptr<BlockIndex> index_;
};

} // namespace voluscope
