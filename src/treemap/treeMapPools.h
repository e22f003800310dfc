// The per-class pools of released treemap nodes: a free list threaded through `link`,
// filled a slab at a time. Releasing never frees memory; emptyTreeMapNodePools() does,
// when the program ends.
// Pools are touched only under the tree lock's write lock.
#pragma once

#include "treemap/treeMapNode.h"

#include <new>
#include <vector>

namespace voluscope {

template <typename T>
class TTreeMapNodePool {
public:
    // Objects are made a slab at a time: one allocation for many nodes saves the
    // allocator's per-block overhead on views of millions of elements.
    static constexpr size_t kSlabObjects = 256;

    // A released object of the class, or a new one.
    static T* take() {
        if (!head_) {
            addSlab();
        }
        T* node = head_;
        head_ = static_cast<T*>(static_cast<TTreeMapNode*>(node->link));
        node->link = nullptr;
        --pooled_;
        return node;
    }
    static void give(T* node) {
        node->link = head_;
        head_ = node;
        ++pooled_;
    }
    // Frees every slab, provided no object of the class is live any more; otherwise keeps
    // them all (a live node must never lose its memory).
    static void empty() {
        if (pooled_ != made_) {
            return;
        }
        for (T* slab : slabs_) {
            for (size_t i = 0; i < kSlabObjects; ++i) {
                slab[i].~T();
            }
            ::operator delete(slab, std::align_val_t(alignof(T)));
        }
        slabs_.clear();
        head_ = nullptr;
        pooled_ = made_ = 0;
    }
    static size_t pooledCount() { return pooled_; }

private:
    static void addSlab() {
        T* slab = static_cast<T*>(::operator new(sizeof(T) * kSlabObjects, std::align_val_t(alignof(T))));
        slabs_.push_back(slab);
        for (size_t i = kSlabObjects; i-- > 0;) {
            give(::new (slab + i) T());
        }
        made_ += kSlabObjects;
    }

    static inline T* head_ = nullptr;
    static inline size_t pooled_ = 0;
    static inline size_t made_ = 0;
    static inline std::vector<T*> slabs_;
};

// Frees the pooled objects of every class (drive, folder, file, stream host, free space,
// unknown space).
void emptyTreeMapNodePools();

} // namespace voluscope
