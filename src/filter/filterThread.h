// The background filter pass of a view: walks the view's treemap under the filter, the
// part the user looks at first, counting progress, and reports the end of the pass.
#pragma once

#include "cache/baseThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace voluscope {

class TFilterEngine;
class TTreeMapNode;

// What a filter pass needs of its view; the view implements it. setStatus and
// filteringFinished come on the filter thread.
class TFilterPassView {
public:
    virtual ~TFilterPassView() = default;
    // The main window's status line (thread-safe hand-over).
    virtual void setStatus(const std::string& text, bool adsScan) = 0;
    // Runs the treemap's filter walk over `node`, skipping `stopNode`'s subtree.
    // With `dropEmpty`, elements of disk size 0 leave the treemap (see filterWalk).
    virtual void walkTreeMap(TTreeMapNode* node, TScanControl& thread, const TFilterEngine* filter,
                             const TTreeMapNode* stopNode, uint8_t inheritedTags, bool dropEmpty) = 0;
    // The tags the element of `node` inherits from its ancestors.
    virtual uint8_t inheritedTagsOf(const TTreeMapNode* node) const = 0;
    // The pass has ended (completed, stopped or failed); the thread is about to return.
    virtual void filteringFinished() = 0;
};

class TFilterThread : public TBaseThread {
public:
    // Starts at once. `startNode` is where the pass starts (normally the view's root),
    // `focusNode` the subtree filtered first (normally the focus; may equal startNode).
    // With `inheritFromAncestors`, the start node's element's inherited tags count; with
    // `dropEmpty`, the pass removes elements of disk size 0 (a filtered view), without it
    // they stay (the first build of an opened scan shows what a scan shows).
    // The pass shares `filter` (null: no filter), so the view may replace its filter while
    // the pass runs. Nothing else is owned; the view stops, waits for and destroys the
    // thread before the treemap goes.
    TFilterThread(TNodeProxy* proxy, TFilterPassView& view, std::shared_ptr<const TFilterEngine> filter,
                  TTreeMapNode* startNode, TTreeMapNode* focusNode, bool inheritFromAncestors,
                  bool dropEmpty = true);
    ~TFilterThread() override;

    int64_t getProgress() const override { return processedBytes_.load(std::memory_order_relaxed); }
    int64_t addProgress(int64_t bytes) override;

protected:
    void execute() override;
    void ended() override;

private:
    TFilterPassView& view_;
    const std::shared_ptr<const TFilterEngine> filter_;
    TTreeMapNode* startNode_;
    TTreeMapNode* focusNode_;
    bool inheritFromAncestors_;
    bool dropEmpty_;
    std::atomic<int64_t> processedBytes_{0};
};

} // namespace voluscope
