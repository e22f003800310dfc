// The settings object: ramps, file class lookup and the one published instance.
#include "config/config.h"

#include "config/configFile.h"
#include "util/log.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace voluscope {

void TConfig::rebuildColorRamps() {
    driveRamp = buildColorRamp(driveColor);
    folderRamp = buildColorRamp(folderColor);
    fileRamp = buildColorRamp(fileColor);
    freeRamp = buildColorRamp(freeColor);
    unknownRamp = buildColorRamp(unknownColor);
    for (TFileGroup& group : fileGroups) {
        group.ramp = buildColorRamp(group.color);
    }
}

const TColorRamp& TConfig::findFileRamp(std::string_view fileName, bool fileClassesStyleOn) const {
    if (fileClassesStyleOn) {
        for (const TFileGroup& group : fileGroups) {
            if (group.matches(fileName)) {
                return group.ramp;
            }
        }
    }
    return fileRamp;
}

double deriveProportionsFactor(int32_t proportions) {
    const int32_t position = std::clamp(proportions, -60, 60);
    return position >= 0 ? position * 0.1 + 1 : position * 0.01 + 1;
}

namespace {

// The published object and every object ever published. Objects are only added, so a
// reference handed out by getConfig stays valid until the program ends.
struct TConfigInstances {
    std::mutex mutex; // guards creation, replacement, `all` and `path`
    std::atomic<TConfig*> current{nullptr};
    std::vector<std::unique_ptr<TConfig>> all;
    std::string path;

    // A line logged while statics go away at exit must not reach freed settings.
    ~TConfigInstances() { setLogSwitchesReader(nullptr); }
};

TConfigInstances& instances() {
    static TConfigInstances state;
    return state;
}

TLogSwitches configLogSwitches() {
    const TConfig& config = getConfig();
    return {config.logWarning, config.logDebug, config.logDebugFine};
}

// Caller holds the mutex.
const std::string& pathLocked(TConfigInstances& state) {
    if (state.path.empty()) {
        state.path = defaultConfigFilePath();
    }
    return state.path;
}

TConfig& publishLocked(TConfigInstances& state, std::unique_ptr<TConfig> config) {
    TConfig& published = *config;
    state.all.push_back(std::move(config));
    const bool first = state.current.exchange(&published, std::memory_order_acq_rel) == nullptr;
    if (first) {
        setLogSwitchesReader(&configLogSwitches);
    }
    return published;
}

} // namespace

TConfig& getConfig() {
    TConfigInstances& state = instances();
    if (TConfig* config = state.current.load(std::memory_order_acquire)) {
        return *config;
    }
    const std::lock_guard lock(state.mutex);
    if (TConfig* config = state.current.load(std::memory_order_acquire)) {
        return *config;
    }
    auto config = std::make_unique<TConfig>();
    loadConfigFile(*config, pathLocked(state));
    return publishLocked(state, std::move(config));
}

bool saveConfig() {
    TConfig& config = getConfig();
    return saveConfigFile(config, configFilePath());
}

TConfig& replaceConfig(std::unique_ptr<TConfig> config) {
    TConfigInstances& state = instances();
    const std::lock_guard lock(state.mutex);
    return publishLocked(state, std::move(config));
}

TConfig& reloadConfig() {
    auto config = std::make_unique<TConfig>();
    loadConfigFile(*config, configFilePath());
    return replaceConfig(std::move(config));
}

std::string configFilePath() {
    TConfigInstances& state = instances();
    const std::lock_guard lock(state.mutex);
    return pathLocked(state);
}

void setConfigFilePath(std::string path) {
    TConfigInstances& state = instances();
    const std::lock_guard lock(state.mutex);
    state.path = std::move(path);
}

} // namespace voluscope
