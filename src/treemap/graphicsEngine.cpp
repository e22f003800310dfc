// The installed graphics engine.
#include "treemap/graphicsEngine.h"

namespace voluscope {

namespace {

// Holds the program's single engine in a function-local static; installing another destroys the
// previous one, and graphicsEngine() lends a non-owning pointer.
std::unique_ptr<TGraphicsEngine>& engineSlot() {
    static std::unique_ptr<TGraphicsEngine> engine;
    return engine;
}

} // namespace

void installGraphicsEngine(std::unique_ptr<TGraphicsEngine> engine) {
    engineSlot() = std::move(engine);
}

TGraphicsEngine* graphicsEngine() {
    return engineSlot().get();
}

} // namespace voluscope
