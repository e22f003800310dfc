// The start window's checks without widgets: "Bad Path", the ";" field, drops, opening order.
#include "view/startChoices.h"

#include "support/recordingMessages.h"
#include "support/tempTree.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace voluscope;
using voluscope::testing::RecordingMessages;
using voluscope::testing::TempTree;

// Only pieces of no length are dropped: ";/a;" splits into an empty piece, "/a" and another empty
// piece, and leaves "/a". A lone blank has a length and stays.
TEST(StartChoices, SplittingDropsEmptyPiecesAndKeepsBlanks) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"", {}},         {";;", {}},
        {"/a", {"/a"}},   {"/a;;/b", {"/a", "/b"}},
        {";/a;", {"/a"}}, {"/a ;/b", {"/a ", "/b"}},
        {" ", {" "}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitPathField(c.text), c.pieces) << '"' << c.text << '"';
    }
}

TEST(StartChoices, ValidateFolderPathAcceptsFoldersAndLinksToThemOnly) {
    const TempTree tree;
    const std::string folder = tree.makeFolder("data");
    const std::string file = tree.makeFile("file.txt", 3);
    std::filesystem::create_directory_symlink(folder, tree.path("link"));
    const RecordingMessages messages;
    EXPECT_TRUE(validateFolderPath(folder));
    EXPECT_TRUE(validateFolderPath(tree.path("link")));
    // Nothing may be recorded for the two accepted paths, so the three messages counted below
    // belong to the three refusals, in the order of the calls.
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_FALSE(validateFolderPath(file));
    EXPECT_FALSE(validateFolderPath(tree.path("missing")));
    EXPECT_FALSE(validateFolderPath(""));
    const auto shown = messages.messages();
    // An assertion that ends the test, because the lines below index into the list.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].caption, "Bad Path");
    EXPECT_EQ(shown[0].text, file + " is not a valid path");
    EXPECT_EQ(shown[0].buttons, TMessageButtons::ok);
    EXPECT_EQ(shown[1].text, tree.path("missing") + " is not a valid path");
}

// The requests come back in reverse of the typed order, and one bad piece leaves no requests at
// all, not even for the good pieces before it.
TEST(StartChoices, TypedPathsOpenLastToFirstAfterEveryPieceIsChecked) {
    const TempTree tree;
    const std::string a = tree.makeFolder("a");
    const std::string b = tree.makeFolder("b");
    const RecordingMessages messages;
    const auto requests = typedPathRequests(a + ";;" + b);
    ASSERT_TRUE(requests.has_value());
    EXPECT_EQ(*requests, (std::vector<TViewRequest>{{b, b}, {a, a}}));

    // The first bad piece stops everything: one message, nothing to open.
    EXPECT_FALSE(typedPathRequests(a + ";" + tree.path("missing") + ";" + tree.path("gone")).has_value());
    // Two of the three pieces are missing folders, yet one message is recorded: checking ends at
    // the first of them.
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text, tree.path("missing") + " is not a valid path");
}

// The same text is tried twice, before and after a folder whose name ends in a blank exists, to
// show that the blank is never trimmed to reach "a".
TEST(StartChoices, APieceWithATrailingBlankIsItsOwnFolder) {
    const TempTree tree;
    const std::string a = tree.makeFolder("a");
    const RecordingMessages messages;
    EXPECT_FALSE(typedPathRequests(a + " ;" + a).has_value());
    ASSERT_EQ(messages.messages().size(), 1u);
    // Two blanks in a row: the first ends the piece, the second starts the message's " is not a
    // valid path".
    EXPECT_EQ(messages.messages()[0].text, a + "  is not a valid path");

    const std::string blank = tree.makeFolder("a ");
    const auto requests = typedPathRequests(a + " ;" + a);
    ASSERT_TRUE(requests.has_value());
    EXPECT_EQ(*requests, (std::vector<TViewRequest>{{a, a}, {blank, blank}}));
}

// The joined text has the form that the path field splits again at the semicolons.
TEST(StartChoices, DroppedFoldersJoinWithSemicolonsAndAFileAbandonsTheDrop) {
    const TempTree tree;
    const std::string a = tree.makeFolder("a");
    const std::string b = tree.makeFolder("b");
    const std::string file = tree.makeFile("f.txt");
    const RecordingMessages messages;
    EXPECT_EQ(droppedPathsText({a, b}), a + ";" + b);
    // The good folder ahead of the file is given up as well, and the missing path after it adds no
    // second message.
    EXPECT_FALSE(droppedPathsText({a, file, tree.path("missing")}).has_value());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text, file + " is not a valid path");
}

// The names are compared letter for letter, so renaming a picture means changing it here too.
TEST(StartChoices, EveryDriveKindHasItsPicture) {
    using platform::TDriveKind;
    EXPECT_EQ(driveIconName(TDriveKind::fixed), "drive_fixed");
    EXPECT_EQ(driveIconName(TDriveKind::removable), "drive_removable");
    EXPECT_EQ(driveIconName(TDriveKind::network), "drive_network");
    EXPECT_EQ(driveIconName(TDriveKind::optical), "drive_optical");
    EXPECT_EQ(driveIconName(TDriveKind::ram), "drive_ram");
}
