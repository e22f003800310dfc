// The per-class pools of released treemap nodes: a free list threaded through `link`.
// Releasing never frees memory; emptyTreeMapNodePools() does, when the program ends.
// Pools are touched only under the tree lock's write lock.
#pragma once

#include "treemap/treeMapNode.h"

namespace voluscope {

template <typename T>
class TTreeMapNodePool {
public:
    // A released object of the class, or a new one.
    static T* take() {
        if (!head_) {
            return new T();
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
    static void empty() {
        while (head_) {
            T* node = head_;
            head_ = static_cast<T*>(static_cast<TTreeMapNode*>(node->link));
            delete node;
        }
        pooled_ = 0;
    }
    static size_t pooledCount() { return pooled_; }

private:
    static inline T* head_ = nullptr;
    static inline size_t pooled_ = 0;
};

// Frees the pooled objects of all five classes (drive, file, folder, free space,
// unknown space).
void emptyTreeMapNodePools();

} // namespace voluscope
