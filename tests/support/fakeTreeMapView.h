// A view for treemap tests: switches and references as fields, repaint requests counted,
// and the reference redirection a real view does before a release.
#pragma once

#include "config/config.h"
#include "model/fileSystemNode.h"
#include "treemap/treeMapNode.h"
#include "treemap/treeMapView.h"

#include <atomic>

namespace voluscope::testing {

class FakeTreeMapView : public TTreeMapView {
public:
    bool freeSpaceShown = false;
    bool unknownSpaceShown = false;
    bool fileClasses = false;
    const TFilterEngine* filter = nullptr;
    TTreeMapNode* focus = nullptr;
    TTreeMapNode* selection = nullptr;
    TTreeMapNode* hover = nullptr;
    TConfig settings; // what the filter walk creates nodes with
    std::atomic<int> repaintRequests{0};
    std::atomic<int> redirects{0};
    // The lock the rule checks hold the treemap's changes to; none by default.
    const TTreeLock* guardedBy = nullptr;

    const TTreeLock* guardingLock() const override { return guardedBy; }
    bool showsFreeSpace() const override { return freeSpaceShown; }
    bool showsUnknownSpace() const override { return unknownSpaceShown; }
    const TFilterEngine* viewFilter() const override { return filter; }
    bool usesFileClassesStyle() const override { return fileClasses; }
    const TConfig& viewSettings() const override { return settings; }
    void redirectReferences(TTreeMapNode* node) override {
        ++redirects;
        if (node->isAncestorOrSelfOf(focus)) {
            focus = node->getParent();
        }
        if (node->isAncestorOrSelfOf(selection)) {
            selection = nullptr;
        }
        if (node->isAncestorOrSelfOf(hover)) {
            hover = nullptr;
        }
    }
    void requestRepaint(TRepaintMode, bool) override { ++repaintRequests; }
    TTreeMapNode* focusNode() const override { return focus; }
    TTreeMapNode* selectionNode() const override { return selection; }
    TTreeMapNode* hoverNode() const override { return hover; }
};

} // namespace voluscope::testing
