// The published settings: loading, saving, publication under reading threads, and the
// log switches they hand to the log.
#include "config/config.h"

#include "config/configFile.h"
#include "config/configTestFiles.h"
#include "support/recordingMessages.h"
#include "support/tempTree.h"
#include "support/temporarySettings.h"
#include "util/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace voluscope;
using namespace voluscope::testing;

namespace {

// Tests the one published settings object as it is loaded from XML, edited, saved and swapped
// while threads read it. The fixture points the configuration path into a temporary tree, so the
// tests use a file of their own there. The published object is shared by the whole process, so
// tests that need a known starting point call loadConfig or publishConfig first. A holder of a
// TConfigPtr keeps the values it got; changes are seen only through a new getConfig call.
class ConfigInstanceTest : public ::testing::Test {
protected:
    TempTree tree;
    RecordingMessages messages;
    // Built from tree, so tree must stay declared above it. The cfg folder is not created here:
    // tests that need a file make it themselves, and the first-save test relies on it being
    // absent.
    std::string path = tree.path("cfg/VoluscopeConfig.xml");

    void SetUp() override { setConfigFilePath(path); }
};

} // namespace

TEST_F(ConfigInstanceTest, LoadConfigPublishesTheFileAndSaveConfigWritesWhatIsPublished) {
    tree.makeFolder("cfg");
    writeTextFile(path, configDocument("<fontSize>13</fontSize>"));
    // Holding the old object keeps its address in use, so the pointer comparison below cannot be
    // fooled by a reused allocation.
    const TConfigPtr before = getConfig();
    ASSERT_TRUE(loadConfig());
    const TConfigPtr loaded = getConfig();
    EXPECT_NE(loaded, before);
    EXPECT_EQ(loaded->fontSize, 13);
    // The file names no file groups, so these five cannot come from it; they match the count that
    // defaultFileGroups returns.
    EXPECT_EQ(loaded->fileGroups.size(), 5u);

    TemporarySettings changed([](TConfig& config) { config.zoomTimeMs = 2; });
    ASSERT_TRUE(saveConfig());
    EXPECT_NE(readTextFile(path).find("<zoomTimeMs>2</zoomTimeMs>"), std::string::npos);
    EXPECT_EQ(configFilePath(), path);

    // Cancel: the file's values come back in a new object; a holder of the old one keeps it.
    const TConfigPtr edited = getConfig();
    // Published but not saved: the file still says 2 while the published object says 9, so the
    // load must bring back 2.
    changed.set([](TConfig& config) { config.zoomTimeMs = 9; });
    const TConfigPtr unsaved = getConfig();
    ASSERT_TRUE(loadConfig());
    EXPECT_EQ(getConfig()->zoomTimeMs, 2);
    EXPECT_EQ(unsaved->zoomTimeMs, 9);
    EXPECT_EQ(loaded->fontSize, 13);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ConfigInstanceTest, NothingIsLoadedUntilAskedFor) {
    // A reader before start-up's load gets the defaults, never the user's file.
    tree.makeFolder("cfg");
    writeTextFile(path, configDocument("<fontSize>13</fontSize>"));
    publishConfig(std::make_shared<const TConfig>());
    // The file says 13, so this tells the two sources apart only while the default fontSize is a
    // different number.
    EXPECT_EQ(getConfig()->fontSize, TConfig().fontSize);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ConfigInstanceTest, UnreadableFileIsKeptBeforeSaveConfigReplacesIt) {
    tree.makeFolder("cfg");
    // The two export elements are left open, so the closing root tag does not match and parsing
    // fails.
    const std::string broken = configDocument("<exportConfigs><exportConfig>");
    writeTextFile(path, broken);
    EXPECT_FALSE(loadConfig());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text.rfind("Error loading configuration:\n\n", 0), 0u);
    ASSERT_TRUE(saveConfig());
    EXPECT_EQ(readTextFile(path + ".bak"), broken);
    // The first save already put a readable file in place, so the second has nothing to keep and
    // must not make another backup.
    ASSERT_TRUE(saveConfig());
    EXPECT_FALSE(fileExists(path + ".bak.1"));
}

TEST_F(ConfigInstanceTest, FirstSaveCreatesTheConfigurationFolder) {
    // A missing file counts as a successful load, and loading alone must not create the folder.
    ASSERT_TRUE(loadConfig());
    EXPECT_FALSE(fileExists(tree.path("cfg")));
    ASSERT_TRUE(saveConfig());
    EXPECT_TRUE(fileExists(path));
}

TEST_F(ConfigInstanceTest, LogLevelsFollowTheSettings) {
    ASSERT_TRUE(loadConfig());
    // Drops lines queued earlier, so that the count below covers this test's events only.
    takePendingLines();
    TemporarySettings settings([](TConfig& config) {
        config.logDebug = false;
        config.logWarning = true;
    });
    logEvent(LOG_DEBUG, "hidden");
    logEvent(LOG_WARN, "shown");
    settings.set([](TConfig& config) {
        config.logDebug = true;
        config.logDebugFine = false;
        config.logWarning = false;
    });
    logEvent(LOG_DEBUG, "debug");
    logEvent(LOG_FINE, "fine");
    logEvent(LOG_WARN, "warn");
    logEvent(LOG_ERROR, "error");
    const std::vector<std::string> lines = takePendingLines();
    // Seven switches and events leave three lines: "shown" from the first settings, then "debug"
    // and "error" from the second. Errors pass although warnings are off.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("shown"), std::string::npos);
    EXPECT_NE(lines[1].find("debug"), std::string::npos);
    EXPECT_NE(lines[2].find("error"), std::string::npos);
}

TEST_F(ConfigInstanceTest, ReadersKeepTheirSnapshotWhilePublishersReplaceIt) {
    // Each published object carries one number in several fields; a reader that saw a
    // torn or freed object would find them disagreeing (and ThreadSanitizer or
    // AddressSanitizer would report the access).
    auto makeConfig = [](int32_t number) {
        auto config = std::make_shared<TConfig>();
        config->refreshDelayMs = number;
        config->fontSize = number;
        config->driveColor = static_cast<uint32_t>(number);
        // driveRamp is derived from driveColor, so the rebuild has to follow the colour
        // assignment.
        config->rebuildColorRamps();
        config->fileGroups = {TFileGroup("g", "x", static_cast<uint32_t>(number))};
        return config;
    };
    publishConfig(makeConfig(0));
    const TConfigPtr early = getConfig();
    std::weak_ptr<const TConfig> replaced;

    constexpr int replacements = 300;
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::atomic<int64_t> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!done.load(std::memory_order_acquire)) {
                const TConfigPtr config = getConfig();
                const int32_t number = config->refreshDelayMs;
                if (config->fontSize != number ||
                    config->driveRamp != buildColorRamp(static_cast<uint32_t>(number)) ||
                    config->fileGroups.size() != 1 ||
                    config->fileGroups[0].color != static_cast<uint32_t>(number)) {
                    mismatches.fetch_add(1);
                }
                reads.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    std::thread writer([&] {
        for (int32_t number = 1; number <= replacements; ++number) {
            if (number == 2) {
                // Taken just before number 2 is published, so it refers to object 1. Being weak,
                // it does not keep that object alive.
                replaced = getConfig();
            }
            publishConfig(makeConfig(number));
        }
        done.store(true, std::memory_order_release);
    });
    // The writer sets done as its last step, so the readers can end only after it. Joining them
    // also drops their snapshots, which the expiry check below needs.
    writer.join();
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(getConfig()->fontSize, replacements);
    EXPECT_EQ(early->fontSize, 0) << "a held snapshot stays";
    EXPECT_TRUE(replaced.expired()) << "a replaced object nobody holds is freed";
}
