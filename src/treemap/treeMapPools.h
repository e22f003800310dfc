// The pools of one view's treemap nodes, one per class: a free list threaded through
// `link`, filled a slab at a time. Slabs are aligned to their size and begin with the view's
// address, which is how a node knows its view (TTreeMapNodeLink::ownerView). Releasing a
// node never frees memory; the view's slabs go when the view does.
// Pools are touched only under the tree lock's write lock.
// Under AddressSanitizer, objects are checked like heap blocks: a pooled object is
// poisoned (only isReleased may still be asked of it), objects sit between guard zones, and
// a released object waits in a quarantine before it is taken again
// (util/sanitizerMemory.h).
#pragma once

#include "treemap/deletedSinceTreeMapNode.h"
#include "treemap/driveTreeMapNode.h"
#include "treemap/fileTreeMapNode.h"
#include "treemap/folderTreeMapNode.h"
#include "treemap/freeSpaceTreeMapNode.h"
#include "treemap/treeMapNode.h"
#include "treemap/unknownSpaceTreeMapNode.h"
#include "util/ruleCheck.h"
#include "util/sanitizerMemory.h"
#include "util/slabSource.h"

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace voluscope {

template <typename T>
class TTreeMapNodePool {
public:
    explicit TTreeMapNodePool(TTreeMapView* owner) : owner_(owner) {}
    TTreeMapNodePool(const TTreeMapNodePool&) = delete;
    TTreeMapNodePool& operator=(const TTreeMapNodePool&) = delete;
    // Frees every slab, provided no object of the class is live any more; otherwise keeps
    // them all (a live node must never lose its memory).
    ~TTreeMapNodePool() {
        if (pooled_ != made_) {
            slabs_.abandon();
            return;
        }
        for (std::byte* slab : slabs_.slabs()) {
            unpoisonMemory(slab, kTreeMapSlabBytes);
            for (size_t i = 0; i < kSlabObjects; ++i) {
                objectAt(slab, i)->~T();
            }
        }
    }

    // A released object of the class, or a new one.
    T* take() {
        VOLUSCOPE_CHECK(owner_->mayWriteOnThisThread(), "the treemap pools are used under the write lock");
        if (!head_) {
            addSlab();
        }
        T* node = head_;
        unpoisonMemory(node, sizeof(T));
        head_ = static_cast<T*>(static_cast<TTreeMapNode*>(node->link));
        node->link = nullptr;
        --pooled_;
        return node;
    }
    void give(T* node) {
        VOLUSCOPE_CHECK(owner_->mayWriteOnThisThread(), "the treemap pools are used under the write lock");
        ++pooled_;
        if constexpr (kAddressSanitizer) {
            poisonMemory(node, sizeof(T));
            const TReleaseQuarantine::TBlock leaving = quarantine_.admit({node, sizeof(T)});
            if (!leaving.start) {
                return;
            }
            node = static_cast<T*>(leaving.start);
        }
        pushFree(node);
    }
    size_t pooledCount() const { return pooled_; }

private:
    // The objects start after the view's address, at the class's alignment, each followed
    // by a guard zone (of no size outside sanitizer builds); so does the header.
    static constexpr size_t alignUp(size_t bytes) {
        return (bytes + alignof(T) - 1) / alignof(T) * alignof(T);
    }
    static constexpr size_t kHeaderBytes = alignUp(sizeof(TTreeMapView*) + kGuardBytes);
    static constexpr size_t kObjectStride = alignUp(sizeof(T) + kGuardBytes);
    static constexpr size_t kSlabObjects = (kTreeMapSlabBytes - kHeaderBytes) / kObjectStride;
    static T* objectAt(std::byte* slab, size_t index) {
        return reinterpret_cast<T*>(slab + kHeaderBytes + index * kObjectStride);
    }

    // Puts a pooled object at the head of the free list; it stays poisoned there.
    void pushFree(T* node) {
        unpoisonMemory(node, sizeof(T));
        node->link = head_;
        poisonMemory(node, sizeof(T));
        head_ = node;
    }

    void addSlab() {
        std::byte* slab = slabs_.take();
        ::new (slab) TTreeMapView*(owner_);
        // Only the header (the view's address) and taken objects may be touched.
        poisonMemory(slab + sizeof(TTreeMapView*), kTreeMapSlabBytes - sizeof(TTreeMapView*));
        for (size_t i = kSlabObjects; i-- > 0;) {
            T* object = objectAt(slab, i);
            unpoisonMemory(object, sizeof(T));
            pushFree(::new (object) T());
        }
        made_ += kSlabObjects;
        pooled_ += kSlabObjects;
    }

    TTreeMapView* owner_;
    T* head_ = nullptr;
    size_t pooled_ = 0;
    size_t made_ = 0;
    TSlabSource slabs_{kTreeMapSlabBytes};
    TReleaseQuarantine quarantine_{kQuarantineBlocks};
};

// The seven pools of a view: drive, folder, file, stream host, free space, unknown space,
// deleted since.
class TTreeMapNodePools {
public:
    explicit TTreeMapNodePools(TTreeMapView* owner)
        : drives_(owner), folders_(owner), files_(owner), streamHosts_(owner), freeSpaces_(owner),
          unknownSpaces_(owner), deletedSinces_(owner) {}

    template <typename T>
    TTreeMapNodePool<T>& of() {
        if constexpr (std::is_same_v<T, TDriveTreeMapNode>) {
            return drives_;
        } else if constexpr (std::is_same_v<T, TFolderTreeMapNode>) {
            return folders_;
        } else if constexpr (std::is_same_v<T, TFileTreeMapNode>) {
            return files_;
        } else if constexpr (std::is_same_v<T, TStreamHostTreeMapNode>) {
            return streamHosts_;
        } else if constexpr (std::is_same_v<T, TFreeSpaceTreeMapNode>) {
            return freeSpaces_;
        } else if constexpr (std::is_same_v<T, TUnknownSpaceTreeMapNode>) {
            return unknownSpaces_;
        } else {
            static_assert(std::is_same_v<T, TDeletedSinceTreeMapNode>, "a treemap node class");
            return deletedSinces_;
        }
    }

private:
    TTreeMapNodePool<TDriveTreeMapNode> drives_;
    TTreeMapNodePool<TFolderTreeMapNode> folders_;
    TTreeMapNodePool<TFileTreeMapNode> files_;
    TTreeMapNodePool<TStreamHostTreeMapNode> streamHosts_;
    TTreeMapNodePool<TFreeSpaceTreeMapNode> freeSpaces_;
    TTreeMapNodePool<TUnknownSpaceTreeMapNode> unknownSpaces_;
    TTreeMapNodePool<TDeletedSinceTreeMapNode> deletedSinces_;
};

} // namespace voluscope
