// The tree list's rows by node: an open-addressing table that grows and forgets entries
// without tombstones, checked against a plain map through runs of assignments and erasures.
#include "view/treeList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

using namespace voluscope;

namespace {

// Node identities as the pools hand them out: blocks a few dozen bytes apart in one area,
// here picked at random from a larger one (evenly spaced blocks hash without collisions, and
// a table must be checked with them). The index compares and hashes them, never reads them.
class FakeNodes {
public:
    FakeNodes(size_t count, unsigned seed) : area_(count * 16 * kBlock) {
        std::vector<size_t> blocks(count * 16);
        for (size_t i = 0; i < blocks.size(); ++i) {
            blocks[i] = i;
        }
        std::shuffle(blocks.begin(), blocks.end(), std::mt19937(seed));
        blocks.resize(count);
        for (const size_t block : blocks) {
            nodes_.push_back(reinterpret_cast<const TTreeMapNode*>(area_.data() + block * kBlock));
        }
    }
    const TTreeMapNode* at(size_t i) const { return nodes_[i]; }

private:
    static constexpr size_t kBlock = 48;
    std::vector<char> area_;
    std::vector<const TTreeMapNode*> nodes_;
};

// Every node of the reference is found with its slot; every other node of `nodes` is not.
void expectSame(const TTreeListNodeIndex& index, const std::unordered_map<size_t, int32_t>& reference,
                const FakeNodes& nodes, size_t count) {
    ASSERT_EQ(index.size(), reference.size());
    for (size_t i = 0; i < count; ++i) {
        const auto found = reference.find(i);
        ASSERT_EQ(index.find(nodes.at(i)), found == reference.end() ? -1 : found->second) << "node " << i;
    }
}

TEST(TreeListNodeIndexTest, FindsWhatWasAssignedThroughGrowthAndErasure) {
    struct Case {
        size_t nodes;
        size_t roomFor; // what the index is made for: growth when less than the nodes
        unsigned seed;
    };
    for (const Case& c : {Case{40, 4, 1}, Case{3000, 16, 2}, Case{20000, 20000, 3}}) {
        SCOPED_TRACE(c.nodes);
        const FakeNodes nodes(c.nodes, c.seed);
        TTreeListNodeIndex index(c.roomFor);
        std::unordered_map<size_t, int32_t> reference;
        for (size_t i = 0; i < c.nodes; ++i) {
            index.assign(nodes.at(i), static_cast<int32_t>(i));
            reference[i] = static_cast<int32_t>(i);
        }
        expectSame(index, reference, nodes, c.nodes);

        // Half of them forgotten in a random order: the entries after each hole stay found.
        std::vector<size_t> order(c.nodes);
        for (size_t i = 0; i < c.nodes; ++i) {
            order[i] = i;
        }
        std::shuffle(order.begin(), order.end(), std::mt19937(c.seed));
        for (size_t k = 0; k < c.nodes / 2; ++k) {
            index.erase(nodes.at(order[k]), static_cast<int32_t>(order[k]));
            reference.erase(order[k]);
        }
        expectSame(index, reference, nodes, c.nodes);

        // A node given another slot (its row went, a new row came for it): erasing the old
        // slot leaves the new one.
        const size_t kept = order.back();
        index.assign(nodes.at(kept), 7777777);
        index.erase(nodes.at(kept), static_cast<int32_t>(kept));
        reference[kept] = 7777777;
        expectSame(index, reference, nodes, c.nodes);

        // The forgotten ones come back with new slots.
        for (size_t k = 0; k < c.nodes / 2; ++k) {
            index.assign(nodes.at(order[k]), static_cast<int32_t>(c.nodes + k));
            reference[order[k]] = static_cast<int32_t>(c.nodes + k);
        }
        expectSame(index, reference, nodes, c.nodes);
    }
}

} // namespace
