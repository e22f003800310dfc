// Treemap nodes: initialisation, sizes and display order, release, queries and texts.
#include "treemap/treeMapNode.h"

#include "config/config.h"
#include "platform/clock.h"
#include "util/ruleCheck.h"

#include <algorithm>
#include <cstdio>

namespace voluscope {

static_assert(sizeof(TTreeMapNode) == 40, "a leaf treemap node's fields fill 40 bytes; keep it so");
static_assert(sizeof(TContainerTreeMapNode) == 72, "a container adds its list and its sums");

TTreeMapNode::~TTreeMapNode() = default;

void TTreeMapNode::initialise(TTreeMapNode* parent, TFileSystemNode* element, const TConfig& settings) {
    VOLUSCOPE_CHECK(getView()->mayWriteOnThisThread(), "a treemap changes only under the tree's write lock");
    node_ = element;
    link = nullptr;
    if (holdsChildren_) {
        auto* container = static_cast<TContainerTreeMapNode*>(this);
        container->children_.reset();
        container->size_ = container->diskSize_ = 0; // the children's sums, as they come
        container->goneDiskSize_ = 0;
    }
    listBlock_ = TChildList::kNoBlock;
    visible_ = false;
    hasVisibleChildren_ = false;
    released_ = false;
    sorted_ = true;
    // Made once per element a scan adds: the clock's last tick is close enough for the glow.
    changeTick_.store(platform::coarseTimeGetTime(), std::memory_order_relaxed);
    colorRampNumber_ = 0;
    if (element) {
        element->attachTreeMapNode(this);
    }
    if (parent) {
        parent->addChild(this, settings.useSorting);
    }
}

// --- Sizes and order

TChildList& TTreeMapNode::ensureChildList() {
    std::unique_ptr<TChildList>& children = *childSlot(); // callers add to containers only
    if (!children) {
        children = std::make_unique<TChildList>();
        if (node_) {
            // As many as the element has room for: exact after a scan's listing (a filtered
            // view may leave some of it unused, never more than the element's own list).
            children->reserve(node_->getChildCapacity());
        }
    }
    return *children;
}

void TTreeMapNode::addChild(TTreeMapNode* child, bool sortWanted) {
    VOLUSCOPE_CHECK(getView()->mayWriteOnThisThread(), "a treemap changes only under the tree's write lock");
    TChildList& children = ensureChildList();
    VOLUSCOPE_CHECK(!child->node_ || !node_ || child->node_->getParent() == node_,
                    "a treemap node's parent shows its element's parent"); // see getParent
    children.append(child);
    // Counted sizes: a pseudo element's computed sizes never count towards its drive.
    applySizeDelta(child->countedSize(), child->countedDiskSize(), child, sortWanted);
    if (const int64_t gone = child->goneDiskSize(); gone != 0) {
        passGoneUp(gone);
        if (sortWanted && child->deletedSince_) {
            reorderChild(child); // counted as nothing, it still sorts by its size
            sorted_ = true;
        }
    }
}

void TTreeMapNode::passGoneUp(int64_t delta) {
    for (TTreeMapNode* node = this; node; node = node->getParent()) {
        static_cast<TContainerTreeMapNode*>(node)->goneDiskSize_ += delta; // parents hold children
    }
}

void TTreeMapNode::addChildren(const std::vector<TTreeMapNode*>& children, bool sortWanted) {
    VOLUSCOPE_CHECK(getView()->mayWriteOnThisThread(), "a treemap changes only under the tree's write lock");
    if (children.empty()) {
        return;
    }
    TChildList& list = ensureChildList();
    int64_t deltaSize = 0;
    int64_t deltaDisk = 0;
    int64_t deltaGone = 0;
    for (TTreeMapNode* child : children) {
        VOLUSCOPE_CHECK(child->listBlock_ == TChildList::kNoBlock &&
                            (!child->node_ || !node_ || child->node_->getParent() == node_),
                        "an added child is in no list and shows a child of the element");
        list.append(child);
        deltaSize += child->countedSize();
        deltaDisk += child->countedDiskSize();
        deltaGone += child->goneDiskSize();
    }
    if (deltaGone != 0) {
        passGoneUp(deltaGone);
    }
    // addChild one by one leaves a list that was sorted, or sorts it whole when it was not:
    // equal sizes in the order they came, which a stable sort of the whole list gives too.
    // Without sorting, only a change of the sums marks the list unsorted.
    auto* sums = static_cast<TContainerTreeMapNode*>(this);
    sums->size_ += deltaSize;
    sums->diskSize_ += deltaDisk;
    if (sortWanted && (!sorted_ || deltaDisk != 0 || deltaSize != 0 || deltaGone != 0)) {
        sortChildren();
        sorted_ = true;
    } else if (!sortWanted && (deltaSize != 0 || deltaDisk != 0)) {
        sorted_ = false;
    }
    if (TTreeMapNode* parent = getParent()) {
        parent->applySizeDelta(deltaSize, deltaDisk, this, sortWanted);
    }
}

void TTreeMapNode::removeChild(TTreeMapNode* child) {
    VOLUSCOPE_CHECK(getView()->mayWriteOnThisThread(), "a treemap changes only under the tree's write lock");
    TChildList* list = childList();
    if (!list || child->listBlock_ == TChildList::kNoBlock) {
        return;
    }
    list->removeAt(list->indexOf(child));
    applySizeDelta(-child->countedSize(), -child->countedDiskSize(), nullptr, false);
    if (const int64_t gone = child->goneDiskSize(); gone != 0) {
        passGoneUp(-gone);
    }
}

void TTreeMapNode::followElementSizes(int64_t oldSize, int64_t oldDiskSize, bool sortWanted) {
    VOLUSCOPE_CHECK(getView()->mayWriteOnThisThread(), "a treemap changes only under the tree's write lock");
    if (holdsChildren_ || !node_ || node_->isPseudo()) {
        return;
    }
    if (TTreeMapNode* parent = getParent()) {
        parent->applySizeDelta(countedSize() - oldSize, countedDiskSize() - oldDiskSize, this, sortWanted);
    }
}

void TTreeMapNode::applySizeDelta(int64_t deltaSize, int64_t deltaDisk, TTreeMapNode* child,
                                  bool sortWanted) {
    // The folder of an open size batch holds back what passes through it (sizeBatch.h).
    const TNodeProxy* proxy = node_ ? node_->getProxy() : nullptr;
    const TFileSystemNode* const batchFolder = proxy ? proxy->sizeBatch().folder : nullptr;
    for (TTreeMapNode* node = this; node; child = node, node = node->getParent()) {
        if (deltaSize == 0 && deltaDisk == 0 && (!sortWanted || node->sorted_)) {
            return; // nothing to do here or above
        }
        auto* sums = static_cast<TContainerTreeMapNode*>(node); // parents hold children
        sums->size_ += deltaSize;
        sums->diskSize_ += deltaDisk;
        if (child) {
            // A sorted list's first child that grew stays first: the common case on the way
            // up a deep tree, answered without a search.
            const bool staysFirst = deltaDisk >= 0 && node->sorted_ && node->childList()->front() == child;
            if (sortWanted && !staysFirst) {
                node->reorderChild(child);
            }
            node->sorted_ = sortWanted;
        }
        if (batchFolder && node->node_ == batchFolder) {
            getView()->holdBackSizes(node, deltaSize, deltaDisk, sortWanted);
            return;
        }
    }
}

void TTreeMapNode::reorderChild(TTreeMapNode* child) {
    TChildList& list = *childList(); // the child is in it
    if (!sorted_) {
        sortChildren();
        return;
    }
    // The rest of the list is in order: the child moves towards the front past every
    // strictly smaller predecessor, or towards the back past every strictly larger
    // successor. Both runs are contiguous, so a binary search finds where it stops.
    const int32_t index = list.indexOf(child);
    const int64_t key = child->getDiskSize();
    const int32_t count = list.size();
    // Most changes leave the child where it is: then its neighbours already frame it.
    if ((index == 0 || list.at(index - 1)->getDiskSize() >= key) &&
        (index == count - 1 || list.at(index + 1)->getDiskSize() <= key)) {
        return;
    }
    int32_t low = 0;
    int32_t high = index; // first position in [0, index) whose size is below the key
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (list.at(middle)->getDiskSize() < key) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    if (low < index) {
        list.move(index, low);
        return;
    }
    low = index + 1;
    high = count; // first position after the index whose size is not above the key
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (list.at(middle)->getDiskSize() > key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low - 1 > index) {
        list.move(index, low - 1);
    }
}

void TTreeMapNode::sortChildren() {
    TChildList& list = *childList();
    // What repeated bubble passes give: equal sizes keep their order.
    std::vector<std::pair<int64_t, TTreeMapNode*>> keyed;
    keyed.reserve(static_cast<size_t>(list.size()));
    list.forEach([&keyed](TTreeMapNode* node) { keyed.emplace_back(node->getDiskSize(), node); });
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<TTreeMapNode*> order;
    order.reserve(keyed.size());
    for (const auto& entry : keyed) {
        order.push_back(entry.second);
    }
    list.assign(order);
}

std::vector<TTreeMapNode*> TTreeMapNode::childrenSnapshot() const {
    const TChildList* list = childList();
    return list ? list->snapshot() : std::vector<TTreeMapNode*>{};
}

// --- Release

void TTreeMapNode::releaseSubtree() {
    VOLUSCOPE_CHECK(getView()->mayWriteOnThisThread(), "a treemap changes only under the tree's write lock");
    if (getView()->heldBackSizesNode() == this) {
        getView()->settleHeldBackSizes(); // the parent subtracts sums it must have been given
    }
    if (TTreeMapNode* parent = getParent()) {
        parent->removeChild(this); // out of the list, so without a parent from here on
    }
    // The detached subtree goes without per-child bookkeeping; each object returns to
    // its own class's pool.
    std::unique_ptr<TChildList>* slot = childSlot();
    if (slot && *slot) {
        std::vector<TTreeMapNode*> children = (*slot)->snapshot();
        slot->reset();
        for (TTreeMapNode* child : children) {
            child->listBlock_ = TChildList::kNoBlock;
            child->release();
        }
    }
    if (node_) {
        node_->detachTreeMapNode(this);
        node_ = nullptr;
    }
    released_ = true;
}

// --- Queries

TLayoutRect& TTreeMapNode::ownLayoutRect() {
    if (TLayoutRect* own = layoutRect()) {
        return *own;
    }
    TLayoutTable& table = getView()->layoutTable();
    layoutIndex_ = table.add(this);
    return *table.find(this, layoutIndex_);
}

void TTreeMapNode::setRect(int left, int top, int right, int bottom) {
    TLayoutRect& own = ownLayoutRect();
    own.left = static_cast<uint16_t>(left);
    own.top = static_cast<uint16_t>(top);
    own.right = static_cast<uint16_t>(right);
    own.bottom = static_cast<uint16_t>(bottom);
}

TTreeMapNode* TTreeMapNode::hitTest(int x, int y) {
    if (!isVisible()) {
        return nullptr;
    }
    const TLayoutRect own = rect();
    if (x < own.left || x > own.right || y < own.top || y > own.bottom) {
        return nullptr;
    }
    if (const TChildList* list = childList()) {
        for (int32_t i = 0; i < list->size(); ++i) {
            if (TTreeMapNode* hit = list->at(i)->hitTest(x, y)) {
                return hit;
            }
        }
    }
    return this;
}

bool TTreeMapNode::isShownWithin(const TTreeMapNode* focus) const {
    for (const TTreeMapNode* node = this; node; node = node->getParent()) {
        if (!node->isVisible()) {
            return false;
        }
        if (node == focus) {
            return true;
        }
    }
    return true;
}

int32_t TTreeMapNode::depth() const {
    int32_t depth = 0;
    for (const TTreeMapNode* node = getParent(); node; node = node->getParent()) {
        ++depth;
    }
    return depth;
}

bool TTreeMapNode::isAncestorOrSelfOf(const TTreeMapNode* other) const {
    return other && node_ && other->node_ && node_->isAncestorOrSelf(other->node_);
}

int32_t TTreeMapNode::ancestorDistance(const TTreeMapNode* other) const {
    if (!other || !node_ || !other->node_) {
        return kNotAnAncestor;
    }
    return node_->getLevelsBelow(other->node_);
}

void TTreeMapNode::touch() {
    changeTick_.store(platform::timeGetTime(), std::memory_order_relaxed);
}

const TColorRamp* TTreeMapNode::cachedColorRamp(const TConfig& settings) const {
    return settings.colorRampByNumber(colorRampNumber_);
}

void TTreeMapNode::cacheColorRamp(const TConfig& settings, const TColorRamp& ramp) {
    colorRampNumber_ = settings.colorRampNumber(ramp);
}

void TTreeMapNode::resetColorRamps() {
    colorRampNumber_ = 0;
    forEachChild([](TTreeMapNode* child) { child->resetColorRamps(); });
}

void TTreeMapNode::setTag(uint8_t bits) {
    if (node_) {
        node_->setTags(bits, true);
    }
}

void TTreeMapNode::untagSubtree() {
    if (node_) {
        node_->clearTags(true);
    }
}

std::string_view TTreeMapNode::getName() const {
    return node_ ? node_->getName() : std::string_view{};
}

std::string TTreeMapNode::getPath() const {
    return node_ ? node_->getFullPath() : std::string();
}

std::string TTreeMapNode::getParentPath() const {
    const TTreeMapNode* parent = getParent();
    return parent ? parent->getPath() : std::string();
}

const TColorRamp& TTreeMapNode::getColorRamp(const TConfig& settings) const {
    return settings.unknownRamp;
}

int TTreeMapNode::compareSiblings(const TTreeMapNode* other, int grouping, int key, bool descending) const {
    if (!other) {
        return -1;
    }
    const bool thisContainer = node_ && node_->isContainer();
    const bool otherContainer = other->node_ && other->node_->isContainer();
    const bool thisFile = node_ && node_->isFile() && !thisContainer;
    const bool otherFile = other->node_ && other->node_->isFile() && !otherContainer;
    if (grouping == groupFilesFirst || grouping == groupFoldersFirst) {
        const int containerFirst = grouping == groupFilesFirst ? 1 : -1;
        if (thisContainer && otherFile) {
            return containerFirst;
        }
        if (thisFile && otherContainer) {
            return -containerFirst;
        }
    }
    if (key == keyDiskSize) {
        const int64_t mine = getDiskSize();
        const int64_t theirs = other->getDiskSize();
        if (mine == theirs) {
            return 0;
        }
        return (mine > theirs) == descending ? -1 : 1;
    }
    if (key == keyName) {
        const int order = getName().compare(other->getName());
        if (order == 0) {
            return 0;
        }
        return (order > 0) == descending ? -1 : 1;
    }
    return 0;
}

// --- Texts

std::string formatSizeText(int64_t bytes) {
    static constexpr const char* kUnits[] = {"b", "Kb", "Mb", "Gb", "Tb"};
    int64_t value = bytes;
    int64_t before = 0;
    int unit = 0;
    while (unit < 4 && value >= 1024) {
        before = value;
        value >>= 10;
        ++unit;
    }
    char text[48];
    if (unit > 0 && before > 0) {
        const double tenths = static_cast<double>(before - value * 1024) * 10.0 / 1024.0;
        if (tenths > 0) {
            std::snprintf(text, sizeof text, "%lld.%d%s", static_cast<long long>(value),
                          static_cast<int>(tenths), kUnits[unit]);
            return text;
        }
    }
    std::snprintf(text, sizeof text, "%lld%s", static_cast<long long>(value), kUnits[unit]);
    return text;
}

std::string formatAgeText(uint64_t fileTime, uint64_t now) {
    static constexpr struct {
        uint64_t seconds;
        const char* singular;
        const char* plural;
    } kUnits[] = {{31536000, " year", " years"}, {2592000, " month", " months"}, {86400, " day", " days"},
                  {3600, " hour", " hours"},     {60, " min", " mins"},          {1, " sec", " secs"}};
    uint64_t seconds = now > fileTime ? (now - fileTime) / platform::kFileTimeTicksPerSecond : 0;
    uint64_t counts[6];
    for (int i = 0; i < 6; ++i) {
        counts[i] = seconds / kUnits[i].seconds;
        seconds -= counts[i] * kUnits[i].seconds;
    }
    std::string text;
    for (int i = 0; i < 6; ++i) {
        if (counts[i] == 0) {
            continue;
        }
        const auto writeUnit = [&text](uint64_t count, const auto& unit) {
            text += std::to_string(count);
            text += count == 1 ? unit.singular : unit.plural;
        };
        writeUnit(counts[i], kUnits[i]);
        if (i + 1 < 6 && counts[i + 1] != 0) {
            text += ' ';
            writeUnit(counts[i + 1], kUnits[i + 1]);
        }
        return text;
    }
    return "now";
}

std::string TTreeMapNode::formatSize(int64_t bytes) const {
    return formatSizeText(bytes);
}

std::string TTreeMapNode::formatDateTime(uint64_t fileTime, bool showDate, bool showTime,
                                         bool showAge) const {
    std::string text;
    if (showDate) {
        text = platform::formatShortDate(fileTime);
    }
    if (showTime) {
        if (!text.empty()) {
            text += ' ';
        }
        text += platform::formatShortTime(fileTime);
    }
    if (showAge) {
        const std::string age = formatAgeText(fileTime, platform::getSystemTimeAsFileTime());
        text += text.empty() ? age : " (" + age + ")";
    }
    return text;
}

std::string TTreeMapNode::getCreationText(bool showDate, bool showTime, bool showAge) const {
    return node_ ? formatDateTime(node_->getCreationTime(), showDate, showTime, showAge) : std::string();
}

std::string TTreeMapNode::getAccessText(bool showDate, bool showTime, bool showAge) const {
    return node_ ? formatDateTime(node_->getLastAccessTime(), showDate, showTime, showAge) : std::string();
}

std::string TTreeMapNode::getModifiedText(bool showDate, bool showTime, bool showAge) const {
    return node_ ? formatDateTime(node_->getLastWriteTime(), showDate, showTime, showAge) : std::string();
}

} // namespace voluscope
