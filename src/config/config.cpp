// The settings object: ramps, file class lookup and the one published instance.
#include "config/config.h"

#include "config/configFile.h"
#include "util/log.h"

#include <algorithm>
#include <array>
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

namespace {

// The ramps numbered 1 to 5, in their order; the file classes' follow.
std::array<const TColorRamp*, 5> fixedRamps(const TConfig& config) {
    return {&config.driveRamp, &config.folderRamp, &config.fileRamp, &config.freeRamp, &config.unknownRamp};
}

} // namespace

uint16_t TConfig::colorRampNumber(const TColorRamp& ramp) const {
    const auto fixed = fixedRamps(*this);
    for (size_t i = 0; i < fixed.size(); ++i) {
        if (fixed[i] == &ramp) {
            return static_cast<uint16_t>(i + 1);
        }
    }
    for (size_t i = 0; i < fileGroups.size() && i + 1 + fixed.size() <= UINT16_MAX; ++i) {
        if (&fileGroups[i].ramp == &ramp) {
            return static_cast<uint16_t>(i + 1 + fixed.size());
        }
    }
    return 0;
}

const TColorRamp* TConfig::colorRampByNumber(uint16_t number) const {
    const auto fixed = fixedRamps(*this);
    if (number == 0) {
        return nullptr;
    }
    if (number <= fixed.size()) {
        return fixed[number - 1u];
    }
    const size_t group = number - 1u - fixed.size();
    return group < fileGroups.size() ? &fileGroups[group].ramp : nullptr;
}

double deriveProportionsFactor(int32_t proportions) {
    const int32_t position = std::clamp(proportions, -60, 60);
    return position >= 0 ? position * 0.1 + 1 : position * 0.01 + 1;
}

namespace {

// The published object and the configuration file's path. The object sits behind a mutex
// rather than in a std::atomic<std::shared_ptr>: libstdc++ 12 unlocks that atomic's load
// with a relaxed store, so a load and the next store race on the pointer (ThreadSanitizer
// reports it). Uncontended, the mutex costs about as much.
struct TConfigInstances {
    std::mutex currentMutex;
    TConfigPtr current = std::make_shared<const TConfig>();
    std::mutex pathMutex;
    std::string path;

    // A line logged while statics go away at exit must not reach freed settings.
    ~TConfigInstances() { setLogSwitchesReader(nullptr); }
};

TConfigInstances& instances() {
    static TConfigInstances state;
    return state;
}

TLogSwitches configLogSwitches() {
    const TConfigPtr config = getConfig();
    return {config->logWarning, config->logDebug, config->logDebugFine};
}

} // namespace

TConfigPtr getConfig() {
    TConfigInstances& state = instances();
    const std::lock_guard lock(state.currentMutex);
    return state.current;
}

void publishConfig(TConfigPtr config) {
    TConfigInstances& state = instances();
    {
        const std::lock_guard lock(state.currentMutex);
        state.current.swap(config);
    }
    config.reset(); // the replaced object, freed outside the lock when this was its last holder
    setLogSwitchesReader(&configLogSwitches);
}

bool loadConfig() {
    auto config = std::make_shared<TConfig>();
    const bool loaded = loadConfigFile(*config, configFilePath());
    publishConfig(std::move(config));
    return loaded;
}

bool saveConfig() {
    auto config = std::make_shared<TConfig>(*getConfig());
    if (!saveConfigFile(*config, configFilePath())) {
        return false;
    }
    publishConfig(std::move(config));
    return true;
}

std::string configFilePath() {
    TConfigInstances& state = instances();
    const std::lock_guard lock(state.pathMutex);
    if (state.path.empty()) {
        state.path = defaultConfigFilePath();
    }
    return state.path;
}

void setConfigFilePath(std::string path) {
    TConfigInstances& state = instances();
    const std::lock_guard lock(state.pathMutex);
    state.path = std::move(path);
}

} // namespace voluscope
