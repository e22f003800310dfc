// The blocked children list.
#include "treemap/childList.h"

#include "treemap/treeMapNode.h"
#include "util/ruleCheck.h"

#include <algorithm>

namespace voluscope {

namespace {
// A block splits in two when it grows beyond this.
constexpr size_t kMaxBlockSize = 512;
} // namespace

// Keeps node pointers in order in blocks of at most 512 entries. A list starts as one block with
// id 0 and gets a BlockIndex at its first split; from then on the index gives the order and first
// positions of the blocks. Insertions and removals change one block, then shift the starts of the
// blocks after it. Each listed node carries its block's id in listBlock_, which indexOf relies on,
// so code that moves a node between blocks must update it.
TChildList::TChildList() = default;
TChildList::~TChildList() = default;

// Finds the last block whose start isn't beyond `index`. With starts 0, 256, 600, index 300 lies
// in the second block at offset 44, and index 256 at its offset 0. The caller must pass an index
// within the list.
std::pair<uint32_t, size_t> TChildList::locate(int32_t index) const {
    if (!index_) {
        return {0, static_cast<size_t>(index)};
    }
    const std::vector<int32_t>& starts = index_->starts;
    const auto after = std::upper_bound(starts.begin(), starts.end(), index);
    const auto position = static_cast<size_t>(std::distance(starts.begin(), after) - 1);
    return {index_->order[position], static_cast<size_t>(index - starts[position])};
}

TTreeMapNode* TChildList::at(int32_t index) const {
    VOLUSCOPE_CHECK(index >= 0 && index < count_, "a child index lies in the list");
    const auto [id, offset] = locate(index);
    return blocks_[id][offset];
}

// Searches only the block that the node names, then adds that block's start.
int32_t TChildList::indexOf(const TTreeMapNode* node) const {
    VOLUSCOPE_CHECK(node->listBlock_ < blocks_.size(), "a listed node names a block of its list");
    const Block& block = blocks_[node->listBlock_];
    const auto found = std::find(block.begin(), block.end(), node);
    VOLUSCOPE_CHECK(found != block.end(), "a listed node is in the block it names");
    const auto offset = static_cast<int32_t>(std::distance(block.begin(), found));
    if (!index_) {
        return offset;
    }
    return index_->starts[index_->positionOf[node->listBlock_]] + offset;
}

void TChildList::reserve(int32_t count) {
    if (count <= count_ || index_) {
        return;
    }
    if (blocks_.empty()) {
        blocks_.emplace_back();
    }
    // One slot above the limit, because a block briefly holds 513 entries before it splits.
    blocks_.front().reserve(std::min(static_cast<size_t>(count), kMaxBlockSize + 1));
}

void TChildList::append(TTreeMapNode* node) {
    insertAt(count_, node);
}

// The block at `position` keeps its own start, since the change happened inside it.
void TChildList::shiftStartsAfter(uint32_t position, int32_t delta) {
    std::vector<int32_t>& starts = index_->starts;
    for (size_t at = position + 1; at < starts.size(); ++at) {
        starts[at] += delta;
    }
}

void TChildList::insertAt(int32_t index, TTreeMapNode* node) {
    if (blocks_.empty()) {
        blocks_.emplace_back();
    }
    uint32_t id = 0;
    size_t offset = 0;
    // Appending goes straight to the last block, without a search.
    if (index == count_) {
        id = index_ ? index_->order.back() : 0;
        offset = blocks_[id].size();
    } else {
        std::tie(id, offset) = locate(index);
    }
    Block& block = blocks_[id];
    reserveOneMore(block);
    block.insert(block.begin() + static_cast<std::ptrdiff_t>(offset), node);
    node->listBlock_ = id;
    ++count_;
    if (index_) {
        // Must come before the split: afterwards the new block would stand behind this one and its
        // start, already right, would be raised once more.
        shiftStartsAfter(index_->positionOf[id], 1);
    }
    splitIfFull(id);
}

void TChildList::reserveOneMore(Block& block) {
    if (block.size() < block.capacity()) {
        return;
    }
    constexpr size_t kFirstCapacity = 4;
    // Capacity grows 4, 6, 9, 13 and so on, up to 513.
    block.reserve(
        std::min(std::max(kFirstCapacity, block.capacity() + block.capacity() / 2), kMaxBlockSize + 1));
}

void TChildList::splitIfFull(uint32_t id) {
    if (blocks_[id].size() <= kMaxBlockSize) {
        return;
    }
    // The first split turns the lone block into id 0 at place 0, starting at 0.
    if (!index_) {
        index_ = std::make_unique<BlockIndex>();
        index_->order.assign(1, 0);
        index_->positionOf.assign(1, 0);
        index_->starts.assign(1, 0);
    }
    BlockIndex& index = *index_;
    uint32_t newId = 0;
    if (!index.freeIds.empty()) {
        newId = index.freeIds.back();
        index.freeIds.pop_back();
    } else {
        newId = static_cast<uint32_t>(blocks_.size());
        blocks_.emplace_back(); // may move the blocks: no reference is held across it
        // Keeps positionOf as long as blocks_; the loop at the end fills in the real place.
        index.positionOf.push_back(kNoBlock);
    }
    Block& full = blocks_[id];
    // Of 513 entries the first 256 stay and 257 move, so the new block starts 256 after the old
    // one.
    const auto middle = full.begin() + static_cast<std::ptrdiff_t>(full.size() / 2);
    Block& second = blocks_[newId];
    second.assign(middle, full.end());
    full.erase(middle, full.end());
    full.shrink_to_fit(); // half of a full block's room would otherwise stay unused
    for (TTreeMapNode* moved : second) {
        moved->listBlock_ = newId;
    }
    const uint32_t position = index.positionOf[id] + 1;
    index.order.insert(index.order.begin() + position, newId);
    index.starts.insert(index.starts.begin() + position,
                        index.starts[position - 1] + static_cast<int32_t>(full.size()));
    // The new block and those pushed back by it have new places in `order`.
    for (size_t at = position; at < index.order.size(); ++at) {
        index.positionOf[index.order[at]] = static_cast<uint32_t>(at);
    }
}

void TChildList::removeAt(int32_t index) {
    const auto [id, offset] = locate(index);
    Block& block = blocks_[id];
    // Must precede the erase, after which this slot holds another node or none.
    block[offset]->listBlock_ = kNoBlock;
    block.erase(block.begin() + static_cast<std::ptrdiff_t>(offset));
    --count_;
    if (!index_) {
        return;
    }
    BlockIndex& blockIndex = *index_;
    const uint32_t position = blockIndex.positionOf[id];
    shiftStartsAfter(position, -1);
    // The last block stays even when empty, so that insertAt still finds a block at the back of
    // `order`. The index also stays, until assign drops it.
    if (block.empty() && blockIndex.order.size() > 1) {
        Block().swap(block); // its memory goes; the id waits for the next split
        blockIndex.order.erase(blockIndex.order.begin() + position);
        blockIndex.starts.erase(blockIndex.starts.begin() + position);
        blockIndex.positionOf[id] = kNoBlock;
        blockIndex.freeIds.push_back(id);
        for (size_t at = position; at < blockIndex.order.size(); ++at) {
            blockIndex.positionOf[blockIndex.order[at]] = static_cast<uint32_t>(at);
        }
    }
}

// `to` counts after the removal: moving A in A B C D from 0 to 2 gives B C A D.
void TChildList::move(int32_t from, int32_t to) {
    if (from == to) {
        return;
    }
    TTreeMapNode* node = at(from);
    removeAt(from);
    insertAt(to, node);
}

// Starts again with a single block and no index. Appending gives every node in `order` a fresh
// block id.
void TChildList::assign(const std::vector<TTreeMapNode*>& order) {
    blocks_.clear();
    index_.reset();
    count_ = 0;
    for (TTreeMapNode* node : order) {
        append(node);
    }
}

std::span<TTreeMapNode* const> TChildList::contiguous(std::vector<TTreeMapNode*>& scratch) const {
    if (!index_) {
        return blocks_.empty() ? std::span<TTreeMapNode* const>()
                               : std::span<TTreeMapNode* const>(blocks_.front());
    }
    // Once an index exists the entries are copied, even if only one block is left.
    scratch = snapshot();
    return scratch;
}

std::vector<TTreeMapNode*> TChildList::snapshot() const {
    std::vector<TTreeMapNode*> nodes;
    nodes.reserve(static_cast<size_t>(count_));
    forEach([&nodes](TTreeMapNode* node) { nodes.push_back(node); });
    return nodes;
}

} // namespace voluscope
