// The element a menu acts on, reached again when its command runs: found as shown, or
// refused when it was replaced, removed, or its folder swapped for a link out of the root.
#include "view/shownElement.h"
#include "model/folderNode.h"
#include "support/recordingProxy.h"
#include "support/tempTree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

using namespace voluscope;
using voluscope::testing::RecordingProxy;
using voluscope::testing::TempTree;
using voluscope::testing::TestScanControl;

namespace {

// A null folder gives null back, so two calls can be nested for a two-level path: a missing first
// folder ends as nullptr instead of being dereferenced.
TFileSystemNode* childNamed(TFileSystemNode* folder, std::string_view name) {
    return folder ? folder->findChild(name, -1) : nullptr;
}

// Each case scans a real tree, captures one element while the disk is unchanged, alters the disk,
// and only then tries to reach the element from what was captured.
TEST(ShownElement, IsReachedAsShownAndRefusedWhenWhatThePathLeadsToChanged) {
    struct Case {
        const char* what;
        const char* element; // "folder/name"
        std::function<void(const TempTree& tree, const TempTree& outside)> change;
        const char* refusal; // empty when it is reached
    };
    const Case cases[] = {
        {"unchanged file", "work/item.txt", [](const TempTree&, const TempTree&) {}, ""},
        {"unchanged folder", "work/sub", [](const TempTree&, const TempTree&) {}, ""},
        {"replaced by another file of the name", "work/item.txt",
         [](const TempTree& tree, const TempTree&) {
             // The old file goes first so that the name gets a newly created file. Name and size
             // (10 bytes) equal the old ones, so neither can tell the two apart.
             ASSERT_EQ(::unlink(tree.path("work/item.txt").c_str()), 0);
             tree.makeFile("work/item.txt", 10);
         },
         "is no longer the element shown"},
        {"a folder replaced by a file", "work/sub",
         [](const TempTree& tree, const TempTree&) {
             voluscope::testing::removeTree(tree.path("work/sub"));
             tree.makeFile("work/sub", 1);
         },
         "is no longer the element shown"},
        {"its folder swapped for a link out of the root", "work/item.txt",
         [](const TempTree& tree, const TempTree& outside) {
             // The folder is moved aside to free its name for the link. The outside tree has an
             // item.txt of 10 bytes too, so following the link would find a file that looks right.
             ASSERT_EQ(std::rename(tree.path("work").c_str(), tree.path("work-old").c_str()), 0);
             ASSERT_EQ(::symlink(outside.root().c_str(), tree.path("work").c_str()), 0);
         },
         "cannot be reached from its root without following a link"},
        {"itself swapped for a link", "work/sub",
         [](const TempTree& tree, const TempTree& outside) {
             // Here the parent "work" stays a real folder and only the last name is a link, hence
             // the refusal about the element and not about the way to it.
             ASSERT_EQ(std::rename(tree.path("work/sub").c_str(), tree.path("work/sub-old").c_str()), 0);
             ASSERT_EQ(::symlink(outside.root().c_str(), tree.path("work/sub").c_str()), 0);
         },
         "is no longer the element shown"},
        {"removed", "work/item.txt",
         [](const TempTree& tree, const TempTree&) {
             ASSERT_EQ(::unlink(tree.path("work/item.txt").c_str()), 0);
         },
         "cannot be reached"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Both trees are made anew for each case, because the changes rename and delete in them.
        const TempTree tree;
        const TempTree outside;
        tree.makeFile("work/item.txt", 10);
        tree.makeFile("work/sub/inner.bin", 1);
        // The outside tree repeats the contents of "work" without that level, since the link to
        // its root takes the place of "work" itself.
        outside.makeFile("item.txt", 10);
        outside.makeFile("sub/inner.bin", 1);
        RecordingProxy proxy;
        TestScanControl control;
        // Declared after the proxy and the control, so the nodes are destroyed before either of
        // them.
        TRootNodePtr root(TFolderNode::create(&proxy, nullptr, tree.root()));
        TShownElement shown;
        {
            const TReadGuard read(proxy);
            static_cast<TFolderNode*>(root.get())->scanFolder(control, 0);
            const std::string element = test.element;
            // Elements are exactly two levels deep: "work/item.txt" is cut at index 4 into "work"
            // and "item.txt".
            const size_t slash = element.find('/');
            TFileSystemNode* node =
                childNamed(childNamed(root.get(), element.substr(0, slash)), element.substr(slash + 1));
            ASSERT_NE(node, nullptr);
            shown = captureShownElement(*node);
        }
        EXPECT_TRUE(shown.identified);
        EXPECT_EQ(shown.path, tree.path(test.element));
        test.change(tree, outside);
        std::string refusal;
        const platform::UniqueFd folder = reachShownElement(shown, refusal);
        if (std::string(test.refusal).empty()) {
            EXPECT_TRUE(folder.valid()) << refusal;
        } else {
            EXPECT_FALSE(folder.valid());
            EXPECT_NE(refusal.find(test.refusal), std::string::npos) << refusal;
            // Searching backwards from position 0 can match only there, so this requires the
            // message to begin with the captured path.
            EXPECT_EQ(refusal.rfind(shown.path, 0), 0u) << refusal;
        }
    }
}

} // namespace
