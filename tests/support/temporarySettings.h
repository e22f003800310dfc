// Settings for one test: publishes the settings in force with some fields changed, and
// publishes the previous object again when it goes.
#pragma once

#include "config/config.h"

#include <memory>
#include <utility>

namespace voluscope::testing {

class TemporarySettings {
public:
    // `change` edits a copy of the settings in force before it is published.
    template <typename Change>
    explicit TemporarySettings(Change change) : previous_(getConfig()) {
        set(change);
    }
    ~TemporarySettings() { publishConfig(previous_); }
    TemporarySettings(const TemporarySettings&) = delete;
    TemporarySettings& operator=(const TemporarySettings&) = delete;

    // Publishes the settings in force with `change` applied.
    template <typename Change>
    void set(Change change) {
        auto settings = std::make_shared<TConfig>(*getConfig());
        change(*settings);
        publishConfig(std::move(settings));
    }

private:
    TConfigPtr previous_;
};

} // namespace voluscope::testing
