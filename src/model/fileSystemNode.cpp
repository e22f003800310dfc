// The node tree: construction, destruction with deferred reclamation, size aggregation,
// names, child search and the small queries every layer uses.
#include "model/fileSystemNode.h"

#include "platform/clock.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace voluscope {

namespace {

// Longer names (longer than a Linux file name can be) go to the heap.
constexpr size_t kMaxInlineNameLength = 0xFF;

// Inline room for a name: at least a pointer, so a longer name can move to the heap.
size_t inlineCapacityFor(size_t nameLength) {
    return nameLength <= kMaxInlineNameLength ? std::max(sizeof(char*), nameLength) : sizeof(char*);
}

// A name that does not fit inline: its length, then its bytes.
char* makeHeapName(std::string_view name) {
    auto* block = static_cast<char*>(::operator new(sizeof(uint32_t) + name.size()));
    const auto length = static_cast<uint32_t>(name.size());
    std::memcpy(block, &length, sizeof length);
    std::memcpy(block + sizeof length, name.data(), name.size());
    return block;
}

std::string_view heapNameView(const char* block) {
    uint32_t length = 0;
    std::memcpy(&length, block, sizeof length);
    return {block + sizeof length, length};
}

} // namespace

static_assert(sizeof(TFileSystemNode) == 80, "a node's fields fill 80 bytes; keep it so");
static_assert(TNodeArena::serves(sizeof(TFileSystemNode) + sizeof(void*) + kMaxInlineNameLength),
              "every node with a proxy fits an arena block");

void* TFileSystemNode::allocate(TNodeProxy* proxy, size_t objectSize, size_t nameLength, TChildSlot slot) {
    static_assert(kNameStart + sizeof(char*) >= sizeof(TFileSystemNode), "a file's block holds the object");
    const size_t trailer = hasSlot(proxy, slot) ? objectSize + sizeof(ChildList*) : kNameStart;
    const size_t bytes = trailer + inlineCapacityFor(nameLength);
    if (proxy) {
        return proxy->nodeArena().allocate(bytes);
    }
    return ::operator new(bytes);
}

TFileSystemNode::TFileSystemNode(TNodeProxy* proxy, TFileSystemNode* parent, std::string_view name,
                                 const Values& values, TChildSlot slot)
    : size_(values.size), diskSize_(values.diskSize), creationTime_(values.creationTime),
      lastAccessTime_(values.lastAccessTime), lastWriteTime_(values.lastWriteTime),
      changeTick_(platform::coarseTimeGetTime()), shareCount_(values.shareCount),
      streamNode_(values.streamNode), inArena_(proxy != nullptr), childSlot_(hasSlot(proxy, slot)) {
    if (childSlot_) {
        *childSlot() = nullptr;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(TFileSystemNode, nameStart_) == kNameStart,
                  "a file's name begins in the object's last bytes");
#pragma GCC diagnostic pop
    setAttributes(values.attributes);
    if (shareCount_ >= 2) {
        size_ /= shareCount_;
        diskSize_ /= shareCount_;
    }
    nameCapacity_ = static_cast<uint8_t>(inlineCapacityFor(name.size()));
    storeName(name);
    if (parent) {
        parent->addChild(this);
    }
}

TFileSystemNode::~TFileSystemNode() = default;

// --- Names

const char* TFileSystemNode::nameData() const {
    if (nameOnHeap_) {
        const char* block = nullptr;
        std::memcpy(&block, inlineName(), sizeof block);
        return block;
    }
    return inlineName();
}

std::string_view TFileSystemNode::getName() const {
    if (nameOnHeap_) {
        return heapNameView(nameData());
    }
    return {inlineName(), nameLength_};
}

void TFileSystemNode::storeName(std::string_view name) {
    if (name.size() <= nameCapacity_ && name.size() <= kMaxInlineNameLength) {
        std::memcpy(inlineName(), name.data(), name.size());
        nameLength_ = static_cast<uint8_t>(name.size());
        nameOnHeap_ = false;
    } else {
        char* block = makeHeapName(name);
        std::memcpy(inlineName(), &block, sizeof block);
        nameLength_ = 0;
        nameOnHeap_ = true;
    }
}

void TFileSystemNode::freeHeapName() {
    if (nameOnHeap_) {
        ::operator delete(const_cast<char*>(nameData()));
        nameOnHeap_ = false;
        nameLength_ = 0;
    }
}

void TFileSystemNode::setName(std::string_view name) {
    VOLUSCOPE_CHECK(isWritableHere(), "a node tree changes only under its write lock");
    const std::string copy(name); // `name` may point into the current heap name
    freeHeapName();
    storeName(copy);
}

std::string TFileSystemNode::getFullPath() const {
    std::vector<const TFileSystemNode*> chain;
    size_t length = 0;
    for (const TFileSystemNode* node = this; node; node = node->parent_) {
        chain.push_back(node);
        length += node->getName().size() + 1;
    }
    std::string path;
    path.reserve(length);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty() && path.back() != '/') {
            path += '/';
        }
        path += (*it)->getName();
    }
    return path;
}

// --- Life and death

void TFileSystemNode::destroy(TFileSystemNode* node) {
    if (!node) {
        return;
    }
    VOLUSCOPE_CHECK(node->isWritableHere(), "a node tree changes only under its write lock");
    if (node->parent_) {
        node->parent_->removeChild(node);
        node->parent_ = nullptr;
    }
    destroySubtree(node);
}

void TFileSystemNode::destroyBeside(TFileSystemNode* node) {
    if (!node) {
        return;
    }
    node->parent_ = nullptr; // never one of the container's children
    destroySubtree(node);
}

void TFileSystemNode::destroySubtree(TFileSystemNode* top) {
    // Iterative, so that trees of any depth end without deep recursion, and without memory
    // of its own, so that it also ends a tree when memory ran out (a failed load): it goes
    // down through each node's last child, taking it out of the list, and back up through
    // the parent pointers once a node has no children left. The subtree is already
    // detached, so its inner sizes need no more bookkeeping.
    TFileSystemNode* node = top;
    while (node) {
        if (ChildList* children = node->children(); children && !children->empty()) {
            TFileSystemNode* child = children->back();
            children->pop_back();
            node = child; // its parent_ leads back here
            continue;
        }
        TFileSystemNode* const up = node == top ? nullptr : node->parent_;
        node->parent_ = nullptr;
        node->dropChildren();
        if (node->isLinked()) {
            node->getProxy()->hardLinks().forget(node);
            node->setLinked(false);
        }
        node->destroyed_ = true;
        node->freeHeapName();
        if (node->holds_.load(std::memory_order_acquire) == 0) {
            node->releaseMemory();
        }
        node = up;
    }
}

void TFileSystemNode::releaseMemory() {
    // Every node class has the base's size, so the block is the base, the slot and the
    // inline name.
    const size_t bytes = trailerOffset() + nameCapacity_;
    TNodeProxy* const proxy = getProxy();
    this->~TFileSystemNode();
    if (proxy) {
        proxy->nodeArena().release(this, bytes);
    } else {
        ::operator delete(this);
    }
}

TNodeHold::TNodeHold(TFileSystemNode* node) : node_(node) {
    VOLUSCOPE_CHECK(node_->isReadableHere(), "node holds are taken under the tree lock");
    [[maybe_unused]] const uint8_t before = node_->holds_.fetch_add(1, std::memory_order_acq_rel);
    VOLUSCOPE_CHECK(before < UINT8_MAX, "a node has fewer than 255 holds");
}

TNodeHold::~TNodeHold() {
    VOLUSCOPE_CHECK(node_->isReadableHere(), "node holds are dropped under the tree lock");
    if (node_->holds_.fetch_sub(1, std::memory_order_acq_rel) == 1 && node_->destroyed_) {
        node_->releaseMemory();
    }
}

size_t TFileSystemNode::allocationSize() const {
    size_t bytes = trailerOffset() + nameCapacity_;
    if (inArena_) {
        bytes = TNodeArena::blockSize(bytes);
    }
    if (nameOnHeap_) {
        bytes += sizeof(uint32_t) + getName().size();
    }
    if (const ChildList* list = children()) {
        bytes += sizeof(*list) + list->capacity() * sizeof(TFileSystemNode*);
    }
    return bytes;
}

// --- Sizes

int64_t TFileSystemNode::getSize() const {
    return size_ > 0 ? size_ : 0;
}

int64_t TFileSystemNode::getDiskSize() const {
    return diskSize_ > 0 ? diskSize_ : 0;
}

TFileSystemNode::ChildList& TFileSystemNode::makeChildren() {
    if (childSlot_) {
        ChildList*& list = *childSlot();
        if (!list) {
            list = std::make_unique<ChildList>().release(); // owned by the slot until dropChildren
        }
        return *list;
    }
    sideChildren_ = true;
    return getProxy()->sideChildLists().make(this);
}

void TFileSystemNode::dropChildren() {
    if (childSlot_) {
        const std::unique_ptr<ChildList> list(std::exchange(*childSlot(), nullptr));
    } else if (sideChildren_) {
        getProxy()->sideChildLists().drop(this);
        sideChildren_ = false;
    }
}

void TFileSystemNode::addChild(TFileSystemNode* child) {
    VOLUSCOPE_CHECK(isWritableHere(), "a node tree changes only under its write lock");
    ChildList& list = makeChildren();
    if (list.size() == list.capacity() && list.size() >= 16 && !isScanning()) {
        // A folder whose scan gave back its spare room and that gains a child later (a
        // watched change) grows by an eighth instead of doubling: a watch that touches many
        // folders once leaves each with little room it does not use.
        list.reserve(list.size() + list.size() / 8);
    }
    list.push_back(child);
    child->parent_ = this;
    // The stored figures: a pseudo node's computed sizes never count towards its drive.
    if (child->size_ != 0 || child->diskSize_ != 0) {
        addSizes(child->size_, child->diskSize_); // a new folder has nothing to pass up yet
    }
}

void TFileSystemNode::reserveChildren(size_t count) {
    VOLUSCOPE_CHECK(isWritableHere(), "a node tree changes only under its write lock");
    makeChildren().reserve(count);
}

void TFileSystemNode::adoptChild(TFileSystemNode* child) {
    makeChildren().push_back(child);
    child->parent_ = this;
}

void TFileSystemNode::removeChild(TFileSystemNode* child) {
    VOLUSCOPE_CHECK(isWritableHere(), "a node tree changes only under its write lock");
    ChildList* children = this->children();
    if (!children) {
        return;
    }
    // Removals usually come from the end (a rescan's removal pass walks backwards).
    const auto found = std::find(children->rbegin(), children->rend(), child);
    if (found == children->rend()) {
        return;
    }
    children->erase(std::next(found).base());
    addSizes(-child->size_, -child->diskSize_);
}

void TFileSystemNode::addSizes(int64_t deltaSize, int64_t deltaDisk) {
    VOLUSCOPE_CHECK(isWritableHere(), "a node tree changes only under its write lock");
    TNodeProxy* const proxy = getProxy();
    const TFileSystemNode* const batchFolder = proxy ? proxy->sizeBatch().folder : nullptr;
    for (TFileSystemNode* node = this; node; node = node->parent_) {
        node->size_ += deltaSize;
        node->diskSize_ += deltaDisk;
        if (node == batchFolder) {
            // The ancestors get the batch's sum when it closes (sizeBatch.h).
            proxy->sizeBatch().size += deltaSize;
            proxy->sizeBatch().diskSize += deltaDisk;
            return;
        }
    }
}

void TFileSystemNode::setSizes(int64_t size, int64_t diskSize) {
    VOLUSCOPE_CHECK(isWritableHere(), "a node tree changes only under its write lock");
    const int64_t deltaSize = size - size_;
    const int64_t deltaDisk = diskSize - diskSize_;
    size_ = size;
    diskSize_ = diskSize;
    if (parent_) {
        parent_->addSizes(deltaSize, deltaDisk);
    }
}

int64_t TFileSystemNode::roundToCluster(int64_t bytes) const {
    const TNodeProxy* proxy = getProxy();
    const int64_t cluster = proxy ? proxy->getClusterSize() : 0;
    if (cluster == 0 || bytes % cluster == 0) {
        return bytes;
    }
    return bytes + cluster - bytes % cluster;
}

// --- Flags, ticks and tags

void TFileSystemNode::touchChangeTickUpwards() {
    const uint32_t now = platform::timeGetTime();
    for (TFileSystemNode* node = this; node; node = node->parent_) {
        node->changeTick_ = now;
    }
}

void TFileSystemNode::setScanning(bool on) {
    setFlag(kScanning, on);
    for (TFileSystemNode* node = parent_; node; node = node->parent_) {
        node->setFlag(kSubtreeScanning, on);
        if (node->isScanning()) {
            break;
        }
    }
}

void TFileSystemNode::storeTags(uint8_t tags) {
    // One atomic step: scanners change the flags beside the tags under the read lock.
    uint8_t flags = sharedFlags_.load(std::memory_order_relaxed);
    uint8_t wanted = 0;
    do {
        wanted = static_cast<uint8_t>((flags & ((1u << kTagShift) - 1)) | (tags << kTagShift));
    } while (!sharedFlags_.compare_exchange_weak(flags, wanted, std::memory_order_relaxed));
}

void TFileSystemNode::setTags(uint8_t newTags, bool reportChange) {
    const uint8_t tags = getTags();
    if (!(isFile() || isFolder()) || newTags == tags) {
        return;
    }
    TFileModifiedAttributes change;
    change.changedTags = reportChange ? static_cast<uint8_t>(newTags | tags) : 0;
    storeTags(newTags);
    if (TNodeProxy* proxy = getProxy()) {
        proxy->notifyModified(this, getInheritedTags(), change);
    }
}

void TFileSystemNode::clearTags(bool recursive) {
    setTags(0, false);
    if (recursive) {
        for (int32_t i = 0; i < getChildCount(); ++i) {
            getChild(i)->clearTags(true);
        }
    }
}

uint8_t TFileSystemNode::getInheritedTags() const {
    uint8_t tags = 0;
    for (const TFileSystemNode* node = parent_; node; node = node->parent_) {
        tags |= node->getTags();
    }
    return tags;
}

// --- Tree queries

TFileSystemNode* TFileSystemNode::findChild(std::string_view name, int32_t hint) const {
    const int32_t count = getChildCount();
    if (count == 0) {
        return nullptr;
    }
    if (hint < 0 || hint >= count) {
        hint = count / 2;
    }
    const auto matches = [&](int32_t index) {
        const TFileSystemNode* child = getChild(index);
        return !child->pseudo_ && child->getName() == name;
    };
    if (matches(hint)) {
        return getChild(hint);
    }
    for (int32_t step = 1; hint + step < count || hint - step >= 0; ++step) {
        if (hint + step < count && matches(hint + step)) {
            return getChild(hint + step);
        }
        if (hint - step >= 0 && matches(hint - step)) {
            return getChild(hint - step);
        }
    }
    return nullptr;
}

bool TFileSystemNode::isAncestorOrSelf(const TFileSystemNode* other) const {
    for (const TFileSystemNode* node = other; node; node = node->parent_) {
        if (node == this) {
            return true;
        }
    }
    return false;
}

int32_t TFileSystemNode::getLevelsBelow(const TFileSystemNode* descendant) const {
    int32_t levels = 0;
    for (const TFileSystemNode* node = descendant; node; node = node->parent_, ++levels) {
        if (node == this) {
            return levels;
        }
    }
    return kNotAnAncestor;
}

// --- Treemap nodes of this element

TTreeMapNodeLink* TFileSystemNode::findTreeMapNode(const TTreeMapView* view) const {
    for (TTreeMapNodeLink* node = treeMapNodes_; node; node = node->link) {
        if (node->ownerView() == view) {
            return node;
        }
    }
    return nullptr;
}

void TFileSystemNode::attachTreeMapNode(TTreeMapNodeLink* treeMapNode) {
    treeMapNode->link = treeMapNodes_;
    treeMapNodes_ = treeMapNode;
}

void TFileSystemNode::detachTreeMapNode(TTreeMapNodeLink* treeMapNode) {
    for (TTreeMapNodeLink** at = &treeMapNodes_; *at; at = &(*at)->link) {
        if (*at == treeMapNode) {
            *at = treeMapNode->link;
            break;
        }
    }
    treeMapNode->link = nullptr;
}

} // namespace voluscope
