// Cleanup actions in the settings file: the built-in list, round trips of every field
// (hostile texts included), removal that lasts, and values that do not convert.
#include "config/configFile.h"

#include "config/configTestFiles.h"
#include "support/recordingMessages.h"
#include "support/tempTree.h"

#include <gtest/gtest.h>

using namespace voluscope;
using namespace voluscope::testing;

namespace {

// The result of loadConfigFile is dropped here, so a test that has to know whether loading failed
// calls that function itself, as the conversion test below does.
TConfig loadedFrom(const std::string& path) {
    TConfig config;
    loadConfigFile(config, path);
    return config;
}

} // namespace

TEST(CleanupActionSettings, AFileWithoutActionsGivesTheBuiltInOnesAndWritesNone) {
    TempTree tree;
    const std::string path = tree.path("VoluscopeConfig.xml");
    writeTextFile(path, configDocument(""));
    const TConfig config = loadedFrom(path);
    // Stops the test unless three actions are present, because the indexes below would otherwise
    // read past the end of the list.
    ASSERT_EQ(config.cleanupActions.size(), 3u);
    EXPECT_EQ(config.cleanupActions[0].builtIn, TBuiltInAction::openTerminal);
    EXPECT_EQ(config.cleanupActions[1].builtIn, TBuiltInAction::compressFolder);
    const TCleanupAction& remove = config.cleanupActions[2];
    EXPECT_EQ(remove.builtIn, TBuiltInAction::deletePermanently);
    EXPECT_FALSE(remove.enabled) << "permanent deletion is off until the user turns it on";
    EXPECT_TRUE(remove.asksFirst());
    // The built-in list is the default: the file stays as short as before.
    EXPECT_EQ(configFileText(config).find("cleanupAction"), std::string::npos);
}

TEST(CleanupActionSettings, EveryFieldRoundTripsThroughTheFile) {
    RecordingMessages messages;
    TempTree tree;
    const std::string path = tree.path("VoluscopeConfig.xml");
    // Nothing has been written to this path yet, so the load yields the built-in list of three
    // that the indexes below count on.
    TConfig config = loadedFrom(path);

    TCleanupAction own;
    own.title = "Shrink <pictures> & \"more\"";
    // The line break and the two blanks after it must come back unchanged, so this text would
    // expose any trimming or joining of lines.
    own.command = "mogrify -resize '50%' -- %p\n  # a second line, kept";
    own.appliesTo = TActionTarget::files;
    own.askFirst = true;
    own.inTerminal = true;
    own.viaShell = false;
    own.refresh = TActionRefresh::rescanFolder;
    own.shortcut = "Ctrl+Shift+R";
    config.cleanupActions.push_back(own);
    config.cleanupActions[0].title = "My terminal";
    config.cleanupActions[2].enabled = true;
    config.cleanupActions[2].askFirst = false; // held to asking anyway
    // Erasing comes last because it shifts the indexes: terminal, compress, delete, own becomes
    // terminal, delete, own. That is why the permanent deletion is looked up at index 1 after the
    // reload.
    config.cleanupActions.erase(config.cleanupActions.begin() + 1);

    ASSERT_TRUE(saveConfigFile(config, path));
    const TConfig again = loadedFrom(path);
    EXPECT_EQ(again.cleanupActions, config.cleanupActions);
    // The askFirst field of this entry was set to false, yet asksFirst() must still answer true
    // after the round trip.
    EXPECT_TRUE(again.cleanupActions[1].asksFirst());
    EXPECT_TRUE(messages.messages().empty());
}

TEST(CleanupActionSettings, RemovingEveryActionLastsAcrossASave) {
    TempTree tree;
    const std::string path = tree.path("VoluscopeConfig.xml");
    TConfig config = loadedFrom(path);
    config.cleanupActions.clear();
    ASSERT_TRUE(saveConfigFile(config, path));
    // The empty element has to be written: a file without it loads the three built-in actions, as
    // the first test shows, and the removal would be undone.
    EXPECT_NE(readTextFile(path).find("<cleanupActions />"), std::string::npos) << readTextFile(path);
    EXPECT_TRUE(loadedFrom(path).cleanupActions.empty());
}

TEST(CleanupActionSettings, AValueThatDoesNotConvertIsTheLoadError) {
    struct Case {
        const char* name;
        std::string action;
        std::string named; // what the message names
    };
    const Case cases[] = {
        {"unknown target", "<appliesTo>links</appliesTo>", "appliesTo"},
        {"unknown refresh", "<refresh>later</refresh>", "refresh"},
        {"boolean", "<askFirst>perhaps</askFirst>", "askFirst"},
        {"unknown built-in", "<builtIn>formatDisk</builtIn>", "builtIn"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        RecordingMessages messages;
        TempTree tree;
        const std::string path = tree.path("VoluscopeConfig.xml");
        // The first action is well formed and the second holds the bad value. One remaining action
        // titled A therefore shows that the faulty entry was not added and the earlier one was not
        // thrown away.
        writeTextFile(path, configDocument("<cleanupActions><cleanupAction><title>A</title></cleanupAction>"
                                           "<cleanupAction>" +
                                           testCase.action + "</cleanupAction></cleanupActions>"));
        TConfig config;
        EXPECT_FALSE(loadConfigFile(config, path));
        // The recorder is created anew in each round, so this count covers the current case alone.
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_NE(messages.messages()[0].text.find(testCase.named), std::string::npos)
            << messages.messages()[0].text;
        // What was read before the fault stays.
        ASSERT_EQ(config.cleanupActions.size(), 1u);
        EXPECT_EQ(config.cleanupActions[0].title, "A");
    }
}
