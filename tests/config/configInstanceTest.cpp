// The one settings object: creation with load, save, replacement under reading threads,
// and the log switches it hands to the log.
#include "config/config.h"

#include "config/configFile.h"
#include "config/configTestFiles.h"
#include "support/recordingMessages.h"
#include "support/tempTree.h"
#include "util/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace voluscope;
using namespace voluscope::testing;

namespace {

class ConfigInstanceTest : public ::testing::Test {
protected:
    TempTree tree;
    RecordingMessages messages;
    std::string path = tree.path("cfg/VoluscopeConfig.xml");

    void SetUp() override { setConfigFilePath(path); }
};

} // namespace

TEST_F(ConfigInstanceTest, GetConfigLoadsTheFileAndSaveConfigWritesIt) {
    tree.makeFolder("cfg");
    writeTextFile(path, configDocument("<fontSize>13</fontSize>"));
    TConfig& config = reloadConfig();
    EXPECT_EQ(&getConfig(), &config);
    EXPECT_EQ(getConfig().fontSize, 13);
    EXPECT_EQ(getConfig().fileGroups.size(), 5u);

    getConfig().zoomTimeMs = 2;
    ASSERT_TRUE(saveConfig());
    EXPECT_NE(readTextFile(path).find("<zoomTimeMs>2</zoomTimeMs>"), std::string::npos);
    EXPECT_EQ(configFilePath(), path);

    // Cancel: the file's values come back in a new object; the old one stays readable.
    getConfig().zoomTimeMs = 9;
    TConfig& reloaded = reloadConfig();
    EXPECT_NE(&reloaded, &config);
    EXPECT_EQ(getConfig().zoomTimeMs, 2);
    EXPECT_EQ(config.zoomTimeMs, 9);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ConfigInstanceTest, UnreadableFileIsKeptBeforeSaveConfigReplacesIt) {
    tree.makeFolder("cfg");
    const std::string broken = configDocument("<exportConfigs><exportConfig>");
    writeTextFile(path, broken);
    reloadConfig();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text.rfind("Error loading configuration:\n\n", 0), 0u);
    ASSERT_TRUE(saveConfig());
    EXPECT_EQ(readTextFile(path + ".bak"), broken);
    ASSERT_TRUE(saveConfig());
    EXPECT_FALSE(fileExists(path + ".bak.1"));
}

TEST_F(ConfigInstanceTest, FirstSaveCreatesTheConfigurationFolder) {
    reloadConfig();
    EXPECT_FALSE(fileExists(tree.path("cfg")));
    ASSERT_TRUE(saveConfig());
    EXPECT_TRUE(fileExists(path));
}

TEST_F(ConfigInstanceTest, LogLevelsFollowTheSettings) {
    reloadConfig();
    takePendingLines();
    getConfig().logDebug = false;
    getConfig().logWarning = true;
    logEvent(LOG_DEBUG, "hidden");
    logEvent(LOG_WARN, "shown");
    getConfig().logDebug = true;
    getConfig().logDebugFine = false;
    getConfig().logWarning = false;
    logEvent(LOG_DEBUG, "debug");
    logEvent(LOG_FINE, "fine");
    logEvent(LOG_WARN, "warn");
    logEvent(LOG_ERROR, "error");
    const std::vector<std::string> lines = takePendingLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("shown"), std::string::npos);
    EXPECT_NE(lines[1].find("debug"), std::string::npos);
    EXPECT_NE(lines[2].find("error"), std::string::npos);
}

TEST_F(ConfigInstanceTest, ReadersNeverSeeAReplacedObjectGoAway) {
    // Each published object carries one number in several fields; a reader that saw a
    // torn or freed object would find them disagreeing.
    auto makeConfig = [](int32_t number) {
        auto config = std::make_unique<TConfig>();
        config->refreshDelayMs = number;
        config->fontSize = number;
        config->driveColor = static_cast<uint32_t>(number);
        config->rebuildColorRamps();
        config->fileGroups = {TFileGroup("g", "x", static_cast<uint32_t>(number))};
        return config;
    };
    replaceConfig(makeConfig(0));
    TConfig& early = getConfig();

    constexpr int replacements = 300;
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::atomic<int64_t> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!done.load(std::memory_order_acquire)) {
                const TConfig& config = getConfig();
                const int32_t number = config.refreshDelayMs;
                if (config.fontSize != number ||
                    config.driveRamp != buildColorRamp(static_cast<uint32_t>(number)) ||
                    config.fileGroups.size() != 1 ||
                    config.fileGroups[0].color != static_cast<uint32_t>(number)) {
                    mismatches.fetch_add(1);
                }
                reads.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    std::thread writer([&] {
        for (int32_t number = 1; number <= replacements; ++number) {
            replaceConfig(makeConfig(number));
        }
        done.store(true, std::memory_order_release);
    });
    writer.join();
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(getConfig().fontSize, replacements);
    EXPECT_EQ(early.fontSize, 0); // the first object is still there
}
