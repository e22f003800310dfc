// The graphics engine of Qt Gui: the application's default font, QPainter for text that is
// not plain ASCII, and QImage for PNG files. Needs a QGuiApplication.
#pragma once

#include "treemap/graphicsEngine.h"

namespace voluscope {

// Installs the Qt engine for every bitmap (see installGraphicsEngine); call it once the
// QGuiApplication exists.
void installQtGraphicsEngine();

} // namespace voluscope
