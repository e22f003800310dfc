// The node tree of one scanned root: the abstract node, the change record that travels
// with a node-modified notification, and the hold that keeps a node's memory readable.
//
// Memory: a node is one block of its tree's node arena holding its fields and its name (a
// file node with an 11-byte name takes 88 bytes), and finds its proxy through the arena;
// names longer than 255 bytes and nodes without a proxy live on the heap. Flags are bits.
// Children lists exist only for nodes that get children; a container's block has a slot
// for its list between the fields and the name, a file in an arena has none and keeps the
// list of its streams with the proxy (TSideChildLists). A file's name begins in the last
// four bytes of the object, which would otherwise be padding. Nodes are made by the
// factories of the concrete classes, which add no fields, and end through destroy(), never
// through delete.
#pragma once

#include "model/nodeProxy.h"
#include "model/treeMapHooks.h"
#include "util/ruleCheck.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace voluscope {

// Tag bits of a node.
inline constexpr uint8_t TAG_RED = 1;
inline constexpr uint8_t TAG_YELLOW = 2;
inline constexpr uint8_t TAG_GREEN = 4;
inline constexpr uint8_t TAG_BLUE = 8;

// The change that accompanies a node-modified notification: the tag bits whose display
// changes (0 for other changes), for a rename the old and the new name, and, when the
// node's sizes changed, what they were before. Views count a file's sizes from the node
// itself, so whoever changes a file's sizes sends the old ones with the notification, in
// the same hold of the write lock (see TFileSystemNode::recordSizes).
struct TFileModifiedAttributes {
    uint8_t changedTags = 0;
    bool sizesChanged = false;
    int64_t oldSize = 0;
    int64_t oldDiskSize = 0;
    std::string oldName;
    std::string newName;
};

// Returned by getLevelsBelow and ancestorDistance when there is no such chain.
inline constexpr int32_t kNotAnAncestor = 999999999;

class TFileSystemNode {
public:
    // What the full constructor stores: the sizes (divided by a share count of 2 or more),
    // attributes, whether the node is an alternate data stream, and the three times.
    struct Values {
        int64_t size = 0;
        int64_t diskSize = 0;
        uint32_t attributes = 0;
        bool streamNode = false;
        uint64_t creationTime = 0;
        uint64_t lastAccessTime = 0;
        uint64_t lastWriteTime = 0;
        uint8_t shareCount = 1;
    };

    TFileSystemNode(const TFileSystemNode&) = delete;
    TFileSystemNode& operator=(const TFileSystemNode&) = delete;

    // Ends a node: detaches it from its parent (its sizes leave every ancestor), ends its
    // whole subtree, sets `destroyed` and frees its name and children. The memory itself is
    // freed at once, or, while a TNodeHold exists on the node, when the last hold goes, so
    // that a thread that waited with the lock released can still read isDestroyed().
    // Caller holds the write lock. Null is ignored.
    static void destroy(TFileSystemNode* node);

    // --- Virtual operations, in slot order (slot 0 is the destructor).
    virtual TTreeMapNode* createTreeMapNode(TTreeMapNodeFactory& factory, TTreeMapNode* parent) = 0;
    // Stored sizes read as 0 while negative (possible transiently).
    virtual int64_t getSize() const;
    virtual int64_t getDiskSize() const;
    virtual bool isDrive() const { return false; }
    virtual bool isFolder() const { return false; }
    virtual bool isFile() const { return false; }
    // Whether the rescan under way met this node; pseudo nodes always answer true.
    virtual bool isSeen() const { return testFlag(kSeen); }

    // --- Plain access.
    std::string_view getName() const;
    // Renames the node (caller holds the write lock).
    void setName(std::string_view name);
    TFileSystemNode* getParent() const { return parent_; }
    // The root's services, or null for a node made without a proxy. A node with a proxy lives
    // in its arena, whose slab names the proxy.
    TNodeProxy* getProxy() const {
        return inArena_ ? static_cast<TNodeProxy*>(TNodeArena::ownerOf(this)) : nullptr;
    }
    // The parent's full path, a "/" unless it already ends with one, and the name; a root's
    // full path is its name.
    std::string getFullPath() const;

    int32_t getChildCount() const {
        const ChildList* list = children();
        return list ? static_cast<int32_t>(list->size()) : 0;
    }
    TFileSystemNode* getChild(int32_t index) const { return (*children())[static_cast<size_t>(index)]; }

    // Appends `child` and adds its getSize()/getDiskSize() to this node and every ancestor.
    void addChild(TFileSystemNode* child);
    // Appends `child`, which has no parent yet, without passing its sizes up: for loaders
    // that build a detached subtree bottom-up and give each folder its totals themselves
    // (setSizes on a node without parent), so that a node costs no walk up its ancestors.
    void adoptChild(TFileSystemNode* child);
    // Takes `child` out of the list and subtracts its sizes up the chain.
    void removeChild(TFileSystemNode* child);
    // Makes room for `count` children in all, for a scan that knows how many entries its
    // listing holds (caller holds the write lock). Views size their own lists after it.
    void reserveChildren(size_t count);
    // Room for children the list has (at least getChildCount()).
    int32_t getChildCapacity() const {
        const ChildList* list = children();
        return list ? static_cast<int32_t>(list->capacity()) : 0;
    }
    // Gives back the children list's spare room, once a scan has listed the whole folder
    // (caller holds the write lock).
    void compactChildren() {
        ChildList* list = children();
        if (list && list->capacity() > list->size()) {
            list->shrink_to_fit();
        }
    }
    // Replaces the stored sizes and passes the differences up to the ancestors.
    void setSizes(int64_t size, int64_t diskSize);
    // Adds to this node's sizes and to every ancestor's, up to the folder of an open size
    // batch (sizeBatch.h), which holds the rest back for its ancestors.
    void addSizes(int64_t deltaSize, int64_t deltaDisk);
    // A change record holding the sizes as they are now, to be taken before changing them
    // and sent with the node-modified notification.
    TFileModifiedAttributes recordSizes() const {
        TFileModifiedAttributes change;
        change.sizesChanged = true;
        change.oldSize = getSize();
        change.oldDiskSize = getDiskSize();
        return change;
    }
    int64_t getStoredSize() const { return size_; }
    int64_t getStoredDiskSize() const { return diskSize_; }

    uint32_t getAttributes() const { return attributes_; }
    // Stores the attributes; every attribute this system knows fits 16 bits (a wider one
    // is a programming error).
    void setAttributes(uint32_t attributes) {
        VOLUSCOPE_CHECK(attributes <= UINT16_MAX, "node attributes fit 16 bits");
        attributes_ = static_cast<uint16_t>(attributes);
    }
    uint64_t getCreationTime() const { return creationTime_; }
    uint64_t getLastAccessTime() const { return lastAccessTime_; }
    uint64_t getLastWriteTime() const { return lastWriteTime_; }
    void setCreationTime(uint64_t time) { creationTime_ = time; }
    void setLastAccessTime(uint64_t time) { lastAccessTime_ = time; }
    void setLastWriteTime(uint64_t time) { lastWriteTime_ = time; }

    uint32_t getChangeTick() const { return changeTick_; }
    // Sets the change tick of this node and of every ancestor to the current tick.
    void touchChangeTickUpwards();

    // The child named exactly `name`, probing outward from `hint` (half the child count when
    // the hint is out of range); never a drive's free-space or unknown-space node.
    TFileSystemNode* findChild(std::string_view name, int32_t hint) const;

    // `bytes` rounded up to whole clusters of the root's drive (unchanged without a drive):
    // the disk size of a stream, which occupies no blocks of its own to count.
    int64_t roundToCluster(int64_t bytes) const;

    // Sets `scanning` here and `subtreeScanning` on the ancestors (single flags, not counts).
    // The ancestors' walk stops at the first one that is scanning itself: everything above
    // it is marked for its own scan, and stays so until that scan ends; a scan nested in
    // another (a subfolder's) so costs one step, not the depth of the tree.
    void setScanning(bool on);
    bool isScanning() const { return testFlag(kScanning); }
    bool isSubtreeScanning() const { return testFlag(kSubtreeScanning); }
    void markSeen() { setFlag(kSeen, true); }
    void clearSeen() { setFlag(kSeen, false); }
    bool isDestroyed() const { return destroyed_; }

    uint8_t getTags() const {
        return static_cast<uint8_t>(sharedFlags_.load(std::memory_order_relaxed) >> kTagShift);
    }
    // Stores new tag bits of a file or folder and broadcasts node-modified; with
    // `reportChange` the change record names the bits whose display changes. Does nothing
    // for other nodes or when the tags do not change.
    void setTags(uint8_t newTags, bool reportChange);
    // setTags(0, false) here and, when `recursive`, on every descendant, depth first.
    void clearTags(bool recursive);
    // Union of the own tags of every ancestor (this node's not included).
    uint8_t getInheritedTags() const;

    // True when this node is `other` or one of its ancestors.
    bool isAncestorOrSelf(const TFileSystemNode* other) const;
    // Parent steps from `descendant` up to this node; kNotAnAncestor when not on its chain.
    int32_t getLevelsBelow(const TFileSystemNode* descendant) const;

    bool isContainer() const {
        return isFolder() || isDrive() || containerOverride_ || (isFile() && getChildCount() > 0);
    }
    bool isElement() const { return isDrive() || isFolder() || isFile(); }
    bool isStreamNode() const { return streamNode_; }
    // A drive's free-space or unknown-space node, or a deleted-since node (a folder's
    // earlier content in a compared view, model/deletedSinceNode.h).
    bool isPseudo() const { return pseudo_; }
    void setContainerOverride(bool on) { containerOverride_ = on; }
    uint8_t getShareCount() const { return shareCount_; }
    // Stores the divisor the node's sizes were divided by; the sizes themselves are the
    // caller's to set (setSizes). 0 counts as 1.
    void setShareCount(uint8_t shareCount) { shareCount_ = shareCount == 0 ? 1 : shareCount; }
    // Whether the tree's hard-link groups (THardLinks) know the node; the node leaves them
    // when it ends. Set by whoever records it there, under the write lock.
    bool isLinked() const { return testFlag(kLinked); }
    void setLinked(bool on) { setFlag(kLinked, on); }

    // The treemap nodes showing this element, one per view.
    TTreeMapNodeLink* findTreeMapNode(const TTreeMapView* view) const;
    TTreeMapNodeLink* treeMapNodes() const { return treeMapNodes_; }
    void attachTreeMapNode(TTreeMapNodeLink* treeMapNode);
    void detachTreeMapNode(TTreeMapNodeLink* treeMapNode);

    // Total bytes of the root's drive; 0 when the root is no drive.
    int64_t getCapacity() const {
        const TNodeProxy* proxy = getProxy();
        return proxy ? proxy->getCapacity() : 0;
    }
    // Free bytes of the root's drive as last read (see TNodeProxy::getFreeBytes); 0 for a
    // root that is not a drive.
    int64_t getFreeBytes() const {
        const TNodeProxy* proxy = getProxy();
        return proxy ? proxy->getFreeBytes() : 0;
    }

    // Heap bytes this node occupies (its block), for the memory figures.
    size_t allocationSize() const;

    // Whether the calling thread may change the node's tree: it holds the tree's write lock,
    // or the tree has no lock to hold (made without a proxy, or still private). For the
    // rule checks.
    bool isWritableHere() const {
        const TNodeProxy* proxy = getProxy();
        return !proxy || proxy->mayWriteOnThisThread();
    }
    // The same for reading: the read or the write lock.
    bool isReadableHere() const {
        const TNodeProxy* proxy = getProxy();
        return !proxy || proxy->mayReadOnThisThread();
    }

protected:
    // Whether a node's block has a slot for its children list: containers always, files only
    // outside an arena (without a proxy there is nowhere else to keep one).
    enum class TChildSlot : uint8_t { always, outsideArena };

    // Sizes are divided by a share count of 2 or more; the node joins its parent's children
    // (passing its stored sizes up) when a parent is given. `slot` as given to allocate.
    TFileSystemNode(TNodeProxy* proxy, TFileSystemNode* parent, std::string_view name, const Values& values,
                    TChildSlot slot);
    virtual ~TFileSystemNode();

    // Allocates a node of `objectSize` bytes (the size of every node class) with room for a
    // name of `nameLength` bytes and, per `slot`, a children list pointer, from `proxy`'s
    // node arena when there is one.
    static void* allocate(TNodeProxy* proxy, size_t objectSize, size_t nameLength, TChildSlot slot);
    static void operator delete(void* block) { ::operator delete(block); }
    void markPseudo() { pseudo_ = true; }
    // Gives a node without a parent `container` for parent without joining its children:
    // the node reads as the container's child (getParent, getFullPath), while the tree,
    // its lists and its sizes stay as they are.
    void standBeside(TFileSystemNode* container) { parent_ = container; }
    // Ends a node that stands beside a container (standBeside) without touching it.
    static void destroyBeside(TFileSystemNode* node);

private:
    friend class TNodeHold;

    // Flags that scanners set under the read lock, and the tag bits above them.
    enum : uint8_t { kScanning = 1, kSubtreeScanning = 2, kSeen = 4, kLinked = 8 };
    static constexpr int kTagShift = 4;
    bool testFlag(uint8_t flag) const { return (sharedFlags_.load(std::memory_order_relaxed) & flag) != 0; }
    void setFlag(uint8_t flag, bool on) {
        if (on) {
            sharedFlags_.fetch_or(flag, std::memory_order_relaxed);
        } else {
            sharedFlags_.fetch_and(static_cast<uint8_t>(~flag), std::memory_order_relaxed);
        }
    }

    using ChildList = std::vector<TFileSystemNode*>;
    static bool hasSlot(TNodeProxy* proxy, TChildSlot slot) { return slot == TChildSlot::always || !proxy; }
    // Where the inline name begins: after the slot, or in the object's last bytes.
    static constexpr size_t kNameStart = 76;
    size_t trailerOffset() const {
        return childSlot_ ? sizeof(TFileSystemNode) + sizeof(ChildList*) : kNameStart;
    }
    char* inlineName() { return reinterpret_cast<char*>(this) + trailerOffset(); }
    const char* inlineName() const { return reinterpret_cast<const char*>(this) + trailerOffset(); }
    void storeTags(uint8_t tags);
    ChildList** childSlot() const {
        return reinterpret_cast<ChildList**>(const_cast<char*>(reinterpret_cast<const char*>(this)) +
                                             sizeof(TFileSystemNode));
    }
    // The children list, or null while there is none.
    ChildList* children() const;
    // The children list, made on first use.
    ChildList& makeChildren();
    void dropChildren();
    const char* nameData() const;
    void storeName(std::string_view name);
    void freeHeapName();
    void releaseMemory();
    static void destroySubtree(TFileSystemNode* node);
    void addToParent(TFileSystemNode* parent);

    TFileSystemNode* parent_ = nullptr;
    TTreeMapNodeLink* treeMapNodes_ = nullptr;
    int64_t size_ = 0;
    int64_t diskSize_ = 0;
    uint64_t creationTime_ = 0;
    uint64_t lastAccessTime_ = 0;
    uint64_t lastWriteTime_ = 0;
    uint32_t changeTick_ = 0;
    uint16_t attributes_ = 0;
    uint8_t nameLength_ = 0;   // of the inline name; the heap name keeps its own
    uint8_t nameCapacity_ = 0; // inline bytes available (at least a pointer's worth)
    // Threads that wait on the node with the lock released: a few at most.
    std::atomic<uint8_t> holds_{0};
    std::atomic<uint8_t> sharedFlags_{0}; // written under the read lock by scanners
    uint8_t shareCount_ = 1;
    bool destroyed_ : 1 = false;
    bool streamNode_ : 1 = false;
    bool containerOverride_ : 1 = false;
    bool nameOnHeap_ : 1 = false;
    bool pseudo_ : 1 = false;
    bool inArena_ : 1 = false;      // made with a proxy, so a block of its arena
    bool childSlot_ : 1 = false;    // the block holds a children list pointer after the fields
    bool sideChildren_ : 1 = false; // without a slot: the proxy keeps a list for the node
    // The first bytes of a file's inline name (see kNameStart); padding in containers.
    char nameStart_[4] = {};
};

inline TFileSystemNode::ChildList* TFileSystemNode::children() const {
    if (childSlot_) {
        return *childSlot();
    }
    return sideChildren_ ? getProxy()->sideChildLists().find(this) : nullptr;
}

// Keeps a node's memory (not its place in the tree) alive while a thread waits with the
// lock released; afterwards isDestroyed() tells whether the node ended meanwhile. Take and
// drop holds while holding the tree lock (read or write).
class TNodeHold {
public:
    explicit TNodeHold(TFileSystemNode* node);
    ~TNodeHold();
    TNodeHold(const TNodeHold&) = delete;
    TNodeHold& operator=(const TNodeHold&) = delete;

private:
    TFileSystemNode* node_;
};

// Owner of a root node: ends the tree through destroy().
struct TNodeDestroyer {
    void operator()(TFileSystemNode* node) const { TFileSystemNode::destroy(node); }
};
using TRootNodePtr = std::unique_ptr<TFileSystemNode, TNodeDestroyer>;

} // namespace voluscope
