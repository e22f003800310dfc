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

TChildList::TChildList() = default;
TChildList::~TChildList() = default;

void TChildList::refreshStarts() const {
    if (startsValid_) {
        return;
    }
    starts_.resize(blocks_.size());
    int32_t start = 0;
    for (size_t i = 0; i < blocks_.size(); ++i) {
        starts_[i] = start;
        start += static_cast<int32_t>(blocks_[i].size());
    }
    startsValid_ = true;
}

std::pair<size_t, size_t> TChildList::locate(int32_t index) const {
    if (blocks_.size() == 1) {
        return {0, static_cast<size_t>(index)};
    }
    refreshStarts();
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), index);
    const auto block = static_cast<size_t>(std::distance(starts_.begin(), after) - 1);
    return {block, static_cast<size_t>(index - starts_[block])};
}

TTreeMapNode* TChildList::at(int32_t index) const {
    VOLUSCOPE_CHECK(index >= 0 && index < count_, "a child index lies in the list");
    const auto [block, offset] = locate(index);
    return blocks_[block][offset];
}

int32_t TChildList::indexOf(const TTreeMapNode* node) const {
    VOLUSCOPE_CHECK(node->listBlock_ < blocks_.size(), "a listed node names a block of its list");
    const Block& block = blocks_[node->listBlock_];
    const auto found = std::find(block.begin(), block.end(), node);
    VOLUSCOPE_CHECK(found != block.end(), "a listed node is in the block it names");
    const auto offset = static_cast<int32_t>(std::distance(block.begin(), found));
    if (blocks_.size() == 1) {
        return offset;
    }
    refreshStarts();
    return starts_[node->listBlock_] + offset;
}

void TChildList::reserve(int32_t count) {
    if (count <= count_ || blocks_.size() > 1) {
        return;
    }
    if (blocks_.empty()) {
        blocks_.emplace_back();
    }
    blocks_.front().reserve(std::min(static_cast<size_t>(count), kMaxBlockSize + 1));
}

void TChildList::append(TTreeMapNode* node) {
    insertAt(count_, node);
}

void TChildList::insertAt(int32_t index, TTreeMapNode* node) {
    if (blocks_.empty()) {
        blocks_.emplace_back();
    }
    size_t blockIndex = 0;
    size_t offset = 0;
    if (index == count_) {
        blockIndex = blocks_.size() - 1;
        offset = blocks_.back().size();
    } else {
        std::tie(blockIndex, offset) = locate(index);
    }
    Block& block = blocks_[blockIndex];
    reserveOneMore(block);
    block.insert(block.begin() + static_cast<std::ptrdiff_t>(offset), node);
    node->listBlock_ = static_cast<uint32_t>(blockIndex);
    ++count_;
    startsValid_ = false;
    splitIfFull(blockIndex);
}

void TChildList::reserveOneMore(Block& block) {
    if (block.size() < block.capacity()) {
        return;
    }
    constexpr size_t kFirstCapacity = 4;
    block.reserve(
        std::min(std::max(kFirstCapacity, block.capacity() + block.capacity() / 2), kMaxBlockSize + 1));
}

void TChildList::splitIfFull(size_t blockIndex) {
    Block& full = blocks_[blockIndex];
    if (full.size() <= kMaxBlockSize) {
        return;
    }
    const auto middle = full.begin() + static_cast<std::ptrdiff_t>(full.size() / 2);
    Block second(middle, full.end());
    full.erase(middle, full.end());
    full.shrink_to_fit(); // half of a full block's room would otherwise stay unused
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(blockIndex) + 1, std::move(second));
    renumberFrom(blockIndex + 1);
}

void TChildList::renumberFrom(size_t blockIndex) {
    for (size_t i = blockIndex; i < blocks_.size(); ++i) {
        for (TTreeMapNode* node : blocks_[i]) {
            node->listBlock_ = static_cast<uint32_t>(i);
        }
    }
    startsValid_ = false;
}

void TChildList::removeAt(int32_t index) {
    const auto [blockIndex, offset] = locate(index);
    Block& block = blocks_[blockIndex];
    block[offset]->listBlock_ = kNoBlock;
    block.erase(block.begin() + static_cast<std::ptrdiff_t>(offset));
    --count_;
    startsValid_ = false;
    if (block.empty() && blocks_.size() > 1) {
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(blockIndex));
        renumberFrom(blockIndex);
    }
}

void TChildList::move(int32_t from, int32_t to) {
    if (from == to) {
        return;
    }
    TTreeMapNode* node = at(from);
    removeAt(from);
    insertAt(to, node);
}

void TChildList::assign(const std::vector<TTreeMapNode*>& order) {
    blocks_.clear();
    count_ = 0;
    startsValid_ = false;
    for (TTreeMapNode* node : order) {
        append(node);
    }
}

std::vector<TTreeMapNode*> TChildList::snapshot() const {
    std::vector<TTreeMapNode*> nodes;
    nodes.reserve(static_cast<size_t>(count_));
    forEach([&nodes](TTreeMapNode* node) { nodes.push_back(node); });
    return nodes;
}

} // namespace voluscope
